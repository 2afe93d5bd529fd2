"""Rich messages: the content type "image/jpeghtml", whose body is a JPEG
picture followed by an HTML fragment (UTF-8)."""

from events import say_with

CONTENT_TYPE = "image/jpeghtml"

# The smallest picture the client reads as a JPEG: start of image, one APP0
# segment, end of image.  The client shows only the HTML after it.
TINY_JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9"

# The card that "RICH <from> <to> -" sends: a form to fill in (which the log shows without the
# form element), a script that fills in the sender's greeting, and places for
# the name and time.
DEMO_CARD = (
    '<div class="card" style="padding:6px;border-radius:8px;background:#fff6d8">'
    '<p><strong class="nickname"></strong> <span class="timestamp"></span></p>'
    '<h3 style="margin:4px 0">Happy birthday!</h3>'
    '<p class="greeting">...</p>'
    '<form action="https://example.com/rsvp" method="post">'
    '<input name="reply" value="Thank you!"> <button type="submit">Send</button></form>'
    '<script>document.querySelector(".card .greeting").textContent ='
    ' "Have a wonderful day \\u2014 cake at six.";</script></div>'
)


def rich_payload(html):
    """The body of a rich message showing the HTML (text or bytes)."""
    if isinstance(html, str):
        html = html.encode("utf-8")
    return TINY_JPEG + html


def cmd_rich(controller, rest):
    """RICH <from> <to> <html>: OK <mesg-id>; a rich message (the HTML
    escaped as in SEND, or - for DEMO_CARD) from a user to a user, or to
    g:<group>."""
    from control import _split, unescape

    source, target, html = _split(rest, 3)
    group = target.startswith("g:")
    msg = say_with(controller.server.service, source, int(target[2:]) if group else target,
                   rich_payload(DEMO_CARD if html == "-" else unescape(html)), CONTENT_TYPE,
                   group)
    return str(msg.mesg_id)

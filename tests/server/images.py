"""Pictures of image messages fetched over the chat connection.

A "GET IMAGE" request carries the picture's address as its body and "Thumb"
"T" when it wants the thumbnail.  The server answers with a "GET IMAGE RESP"
of the same "Mesg-Id" whose body is the picture the test set for that address
(its thumbnail when one was set and asked for), chunked when long; an address
it does not know gets a "RESPONSE" with NOT_FOUND.  Every request is kept."""

import threading

from packet import Packet
from service import response_packet

NOT_FOUND = 1


class Images:
    def __init__(self, server):
        self.server = server
        self._lock = threading.Lock()
        self._images = {}  # address bytes -> (picture, thumbnail or None)
        self.requests = []  # (address, thumbnail wanted)
        server.handlers[b"GET IMAGE"] = self._on_get_image

    def set_image(self, address, data, thumbnail=None):
        """The picture served for the address; None removes it."""
        with self._lock:
            if data is None:
                self._images.pop(_b(address), None)
            else:
                self._images[_b(address)] = (bytes(data),
                                             None if thumbnail is None else bytes(thumbnail))

    def _on_get_image(self, server, conn, packet):
        s = conn.session
        if s is None or s.account is None:
            return
        mesg_id = packet.get_u64(b"mesg-id")
        address = packet.body.strip()
        thumb = packet.get(b"thumb") == b"T"
        with self._lock:
            self.requests.append((address, thumb))
            found = self._images.get(address)
        width = server.service.response_width
        if found is None:
            s.send(response_packet(mesg_id, NOT_FOUND, None, width))
            return
        picture, thumbnail = found
        body = thumbnail if thumb and thumbnail is not None else picture
        s.send(Packet("GET IMAGE RESP", {"Mesg-Id": mesg_id}, body), chunked=True)


def cmd_image(controller, rest):
    """IMAGE <address> <bytes>|- [<thumbnail bytes>]: what "GET IMAGE" for
    that address gets; - removes it."""
    from control import unescape

    words = rest.split(" ")
    if len(words) not in (2, 3):
        raise ValueError("IMAGE <address> <bytes>|- [<thumbnail>]")
    address = unescape(words[0])
    if words[1] == "-":
        controller.server.images.set_image(address, None)
    else:
        thumbnail = unescape(words[2]) if len(words) == 3 else None
        controller.server.images.set_image(address, unescape(words[1]), thumbnail)
    return ""


def cmd_imageseen(controller, rest):
    """IMAGESEEN: OK <T|F>:<address> ... of every "GET IMAGE" so far."""
    from control import escape

    images = controller.server.images
    with images._lock:
        requests = list(images.requests)
    return " ".join("%s:%s" % ("T" if thumb else "F", escape(address).replace(" ", "\\x20"))
                    for address, thumb in requests)


def _b(v):
    return v if isinstance(v, bytes) else str(v).encode("utf-8")

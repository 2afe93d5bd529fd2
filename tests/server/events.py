"""Messages of every kind that a chat log shows, sent on a test's command.

Text, pictures ("image/jpeg"), linked pictures ("text/image_link"), locations
("text/loc_link") and voice ("audio/x-speex") are ordinary messages (`say`,
or `say_with` below).  Adverts are messages with "Advert-URL" and "IMP-ID"
headers (`say_with`), which reach live sessions only and are kept out of the
history.  Event lines come from group packets: "GROUP ADMIN" (`admin`: an
administrator sets a member's rights) and "GROUP UPDATE" (`traffic`: a member
joins or leaves, with the newcomer's public record so that members who do not
have him as a contact learn his name); both change the group's members on the
server too."""

from accounts import Message
from datamap import encode
from history import send_blocks
from packet import Packet
from service import public_record

KICK = 16  # the admin action that removes the member


def say_with(svc, source, target, body, content_type="text/plain", group=False,
             headers=None, caption=b""):
    """A complete message as source, with extra headers on its blocks.
    Returns the Message."""
    with svc.lock:
        svc.expire()
        sender = svc.account(source)
        target_id = svc.group(target).id if group else svc.account(target).id
        msg = Message(sender.id, target_id, group, _b(content_type),
                      svc.server.next_message_id(), svc._stamp())
        msg.body, msg.caption, msg.complete = _b(body), _b(caption), True
        extra = {_b(k).lower(): _b(v) for k, v in (headers or {}).items()}
        if b"advert-url" not in extra:
            svc.kept.append(msg)
        for account in svc._recipients(msg):
            s = account.session
            if s is not None and not s.ended:
                send_blocks(svc, s, msg, extra)
            elif group:
                account.gmissed[target_id] = account.gmissed.get(target_id, 0) + 1
            else:
                account.stored.append(msg)
        return msg


def admin(svc, group_id, actor, target, action):
    """A "GROUP ADMIN" to every member with a session: actor set target's
    rights to action (16 removes target). Returns the number told."""
    with svc.lock:
        grp = svc.group(group_id)
        source, subject = svc.account(actor), svc.account(target)
        told = _tell_members(svc, grp, lambda: Packet(
            "GROUP ADMIN", {"Group-ID": grp.id, "Target-ID": subject.id,
                            "Source-ID": source.id, "Action": int(action)}))
        if int(action) == KICK:
            grp.remove_member(subject.id)
        else:
            grp.members[subject.id] = int(action)
        return told


def traffic(svc, group_id, user, joined, state=None):
    """A "GROUP UPDATE" to every member with a session (the one leaving
    included): user joined (with that state) or left. Returns the number
    told."""
    with svc.lock:
        grp = svc.group(group_id)
        member = svc.account(user)
        update = {"Group-Id": grp.id, "Type": 0 if joined else 1, "Contact-Id": member.id}
        if joined:
            grp.members[member.id] = int(state or 0)
            if state is not None:
                update["State"] = int(state)
            update["contacts"] = {str(member.id): public_record(member)}
        told = _tell_members(svc, grp, lambda: Packet("GROUP UPDATE", {}, encode(update)))
        if not joined:
            grp.remove_member(member.id)
        return told


def _tell_members(svc, grp, make):
    told = 0
    for member_id in sorted(grp.members):
        account = svc.accounts.get(member_id)
        s = account.session if account is not None else None
        if s is not None and not s.ended:
            s.send(make())
            told += 1
    return told


_HEADERS = {"advert": b"advert-url", "imp": b"imp-id"}


def cmd_sayas(controller, rest):
    """SAYAS <from> <to> <content-type> <options> <body>: OK <mesg-id>;
    options is - or a comma list of advert=<url>, imp=<id>, caption=<text>
    (values escaped, a comma as \\x2c)."""
    from control import _split, unescape

    source, target, content_type, options, body = _split(rest, 5)
    headers, caption = {}, b""
    for option in ([] if options == "-" else options.split(",")):
        key, eq, value = option.partition("=")
        if not eq or key not in ("advert", "imp", "caption"):
            raise ValueError("unknown message option %r" % option)
        if key == "caption":
            caption = unescape(value)
        else:
            headers[_HEADERS[key]] = unescape(value)
    group = target.startswith("g:")
    msg = say_with(controller.server.service, source, int(target[2:]) if group else target,
                   unescape(body), unescape(content_type), group, headers, caption)
    return str(msg.mesg_id)


def cmd_admin(controller, rest):
    """ADMIN <group> <actor> <target> <action>: OK <members told>."""
    from control import _split

    group_id, actor, target, action = _split(rest, 4)
    return str(admin(controller.server.service, int(group_id), actor, target, int(action)))


def cmd_traffic(controller, rest):
    """TRAFFIC <group> <user> join|leave [<state>]: OK <members told>."""
    words = rest.split(" ")
    if len(words) not in (3, 4) or words[2] not in ("join", "leave"):
        raise ValueError("TRAFFIC <group> <user> join|leave [<state>]")
    state = int(words[3]) if len(words) == 4 else None
    return str(traffic(controller.server.service, int(words[0]), words[1],
                       words[2] == "join", state))


def _b(v):
    if isinstance(v, bytes):
        return v
    return str(v).encode("utf-8")

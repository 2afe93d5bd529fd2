"""Many messages from a scripted user at once, for throughput measurements: one
control command in place of one round trip per message."""


def cmd_flood(controller, rest):
    """FLOOD <from> <to> <count> <length> [<first>]: OK <count>. Each message
    is "<index>:" filled with letters to the length (at least the prefix), so
    every payload differs; indices count from <first> (0 when omitted), so
    that several floods can continue one numbering."""
    words = rest.split(" ")
    if len(words) not in (4, 5):
        raise ValueError("FLOOD <from> <to> <count> <length> [<first>]")
    source, target = words[0], words[1]
    count, length = int(words[2]), int(words[3])
    first = int(words[4]) if len(words) == 5 else 0
    if not 0 <= count <= 100000 or not 0 <= length <= 1 << 20:
        raise ValueError("FLOOD count 0..100000, length 0..1048576")
    if not 0 <= first <= 1 << 40:
        raise ValueError("FLOOD first index 0..2^40")
    service = controller.server.service
    for index in range(first, first + count):
        service.say(source, target, payload(index, length), "text/plain")
    return str(count)


def payload(index, length):
    head = b"%d:" % index
    fill = bytes(0x61 + (i + index) % 26 for i in range(max(0, length - len(head))))
    return head + fill

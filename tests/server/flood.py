"""Many messages from a scripted user at once, for throughput measurements: one
control command in place of one round trip per message."""


def cmd_flood(controller, rest):
    """FLOOD <from> <to> <count> <length>: OK <count>. Each message is
    "<index>:" filled with letters to the length (at least the prefix), so
    every payload differs."""
    words = rest.split(" ")
    if len(words) != 4:
        raise ValueError("FLOOD <from> <to> <count> <length>")
    source, target = words[0], words[1]
    count, length = int(words[2]), int(words[3])
    if not 0 <= count <= 100000 or not 0 <= length <= 1 << 20:
        raise ValueError("FLOOD count 0..100000, length 0..1048576")
    service = controller.server.service
    for index in range(count):
        service.say(source, target, payload(index, length), "text/plain")
    return str(count)


def payload(index, length):
    head = b"%d:" % index
    fill = bytes(0x61 + (i + index) % 26 for i in range(max(0, length - len(head))))
    return head + fill

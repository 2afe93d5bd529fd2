"""The users' location reports.

"PLS LOC" carries one position as a DataMap: "lat", "lng" and "acc" as "%f"
texts, or, for a place the user chose, "manual" 1 with the position when it
has one and "name" and "country" when set.  "PLS SUBMIT" carries an upload of
nearby beacons and positions: "Beacon<n>" and "Loc<n>", each a nested DataMap
("id", "sig", "type" and "acc", "lat", "lng", "type"), and "v" 1.  The client
sends both untracked and reads no answer, so the server sends none.  It
records every report of a signed-in user in order and keeps each user's last
position (a report's own, or a submission's "Loc0"); a body that is not a
DataMap, or a report without a position or manual mark, goes to
server.errors and is not recorded."""

import threading

from datamap import DataMap, DataMapError


class Report:
    def __init__(self, user_id, kind, body):
        self.user_id = user_id
        self.kind = kind  # "LOC" or "SUBMIT"
        self.body = body  # the DataMap as sent

    def entries(self):
        """(path, value) of every value, the nested maps of a submission
        flattened as "Loc0.lat"."""
        out = []
        for key, value in self.body.items():
            if self.kind == "SUBMIT" and key != b"v":
                out.extend((key + b"." + k, v) for k, v in DataMap.parse(value).items())
            else:
                out.append((key, value))
        return out


class LocationReports:
    def __init__(self, server):
        self.server = server
        self.svc = server.service
        self._lock = threading.Condition()
        self.reports = []
        self.positions = {}  # user id -> (lat, lng, acc) texts
        server.handlers[b"PLS LOC"] = self._on_loc
        server.handlers[b"PLS SUBMIT"] = self._on_submit

    def wait(self, count, timeout):
        """Waits until at least count reports have been recorded."""
        with self._lock:
            if not self._lock.wait_for(lambda: len(self.reports) >= count, timeout):
                raise TimeoutError("%d of %d location reports seen" % (len(self.reports), count))

    def position(self, user):
        """The user's last reported (lat, lng, acc); None when none came."""
        with self.svc.lock:
            account = self.svc.account(user)
        with self._lock:
            return self.positions.get(account.id)

    def _on_loc(self, server, conn, packet):
        self._record(conn, packet, "LOC", lambda body: body)

    def _on_submit(self, server, conn, packet):
        self._record(conn, packet, "SUBMIT", lambda body: body.map(b"Loc0"))

    def _record(self, conn, packet, kind, position_of):
        s = conn.session
        if s is None or s.account is None:
            return
        try:
            body = DataMap.parse(packet.body)
            position = _position(position_of(body))
            if kind == "SUBMIT" and body.get(b"v") != b"1":
                raise ValueError("no version 1")
            if kind == "LOC" and position is None and body.get(b"manual") != b"1":
                raise ValueError("neither a position nor a manual place")
        except (DataMapError, ValueError) as e:
            self.server.errors.append((conn.id, "PLS %s: %s" % (kind, e)))
            return
        with self._lock:
            self.reports.append(Report(s.account.id, kind, body))
            if position is not None:
                self.positions[s.account.id] = position
            self._lock.notify_all()


def _position(fields):
    """(lat, lng, acc) when all three are numbers in range; None when none of
    them is there; ValueError for a part or a bad number."""
    texts = [fields.get(k) for k in (b"lat", b"lng", b"acc")]
    if all(t is None for t in texts):
        return None
    if any(t is None for t in texts):
        raise ValueError("position without all of lat, lng and acc")
    lat, lng, acc = (float(t) for t in texts)
    if not (-90 <= lat <= 90 and -180 <= lng <= 180 and acc >= 0):
        raise ValueError("position out of range")
    return tuple(t.decode("ascii") for t in texts)


def _escape(value):
    from control import escape
    return escape(value).replace(" ", "\\x20").replace(",", "\\x2c")


def cmd_plsseen(controller, rest):
    """PLSSEEN: OK <LOC|SUBMIT>:<user>:<path>=<value>,... of every location
    report so far, values escaped (a space as \\x20, a comma as \\x2c)."""
    reports = controller.server.locations
    with reports._lock:
        seen = list(reports.reports)
    svc = controller.server.service
    out = []
    for r in seen:
        name = svc.accounts[r.user_id].name
        fields = ",".join("%s=%s" % (k.decode("utf-8", "replace"), _escape(v))
                          for k, v in r.entries())
        out.append("%s:%s:%s" % (r.kind, name, fields))
    return " ".join(out)


def cmd_plswait(controller, rest):
    """PLSWAIT <ms> <count>: waits until that many location reports arrived;
    OK <count seen>."""
    from control import _ms

    timeout, _, count = rest.partition(" ")
    reports = controller.server.locations
    reports.wait(int(count), _ms(timeout))
    with reports._lock:
        return str(len(reports.reports))

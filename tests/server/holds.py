"""Message blocks that reach the server and are never answered.

A test that needs blocks left unacknowledged on a live link holds a user:
every "MESG" block from that user is then received (and recorded, as every
packet is) but neither answered nor relayed, as if it were lost on the way.
Releasing the user answers the blocks that come after; the held ones stay
unanswered, so only a resend by the client can deliver them."""

import threading


class Holds:
    def __init__(self, server):
        self.server = server
        self._lock = threading.Lock()
        self._held = set()  # account ids whose blocks are swallowed
        self._counts = {}  # account id -> blocks swallowed so far
        self._inner = None

    def hold(self, user, on=True):
        account = self.server.service.account(user)
        with self._lock:
            if self._inner is None:
                # Wrapped on first use: the service installs its handler first.
                self._inner = self.server.handlers[b"MESG"]
                self.server.handlers[b"MESG"] = self._on_mesg
            if on:
                self._held.add(account.id)
            else:
                self._held.discard(account.id)

    def held(self, user):
        """Blocks swallowed so far from that user."""
        account = self.server.service.account(user)
        with self._lock:
            return self._counts.get(account.id, 0)

    def _on_mesg(self, server, conn, packet):
        s = conn.session
        account = s.account if s is not None else None
        with self._lock:
            if account is not None and account.id in self._held:
                self._counts[account.id] = self._counts.get(account.id, 0) + 1
                return
        self._inner(server, conn, packet)


def cmd_hold(controller, rest):
    """HOLD <user> 0|1"""
    user, _, flag = rest.partition(" ")
    if flag not in ("0", "1"):
        raise ValueError("HOLD <user> 0|1")
    _holds(controller).hold(user, flag == "1")
    return ""


def cmd_held(controller, rest):
    """HELD <user>: OK <blocks swallowed>"""
    return str(_holds(controller).held(rest))


def _holds(controller):
    holds = getattr(controller, "holds", None)
    if holds is None:
        holds = controller.holds = Holds(controller.server)
    return holds

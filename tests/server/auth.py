"""The server's side of the login answers: plain, Salsa20 and the resume.

Salsa20 login: the server sends a 16-byte challenge and an 8-byte IV.  With
P the raw MD5 of the password, the client keys the cipher with MD5(P +
challenge) under that IV, enciphers the challenge followed by its own 16-byte
nonce (32 bytes, so the block counter ends at 1), then re-keys with MD5(P +
nonce) keeping the IV and the counter.  Later enciphered bodies use that
second key.  Resume: the answer is the raw MD5 of the reconnect key text
followed by the salt text that the server sent.
"""

import hashlib
import hmac

from salsa20 import Salsa20

CHALLENGE_SIZE = 16
IV_SIZE = 8
NONCE_SIZE = 16


def md5(data):
    return hashlib.md5(bytes(data)).digest()


def password_digest(password):
    """The 16 bytes behind the 32-digit hex digest that the client keeps."""
    if isinstance(password, str):
        password = password.encode("utf-8")
    return md5(password)


class SalsaLogin:
    """One Salsa20 challenge and the check of its answer."""

    def __init__(self, challenge, iv):
        if len(challenge) != CHALLENGE_SIZE or len(iv) != IV_SIZE:
            raise ValueError("challenge is 16 bytes and IV 8")
        self.challenge = bytes(challenge)
        self.iv = bytes(iv)

    def body(self):
        """The body of the challenge "AUTH": challenge, then IV."""
        return self.challenge + self.iv

    def check(self, password, answer):
        """The session cipher, keyed with the second key, when the answer
        deciphers to the challenge; None otherwise."""
        if len(answer) != CHALLENGE_SIZE + NONCE_SIZE:
            return None
        p = password_digest(password)
        cipher = Salsa20(md5(p + self.challenge), self.iv)
        clear = cipher.decrypt(answer)
        if not hmac.compare_digest(clear[:CHALLENGE_SIZE], self.challenge):
            return None
        nonce = clear[CHALLENGE_SIZE:]
        cipher.key_setup(md5(p + nonce))  # keeps the IV and the block counter
        return cipher


def check_plain(password, name, account_name, answer):
    """A plain answer carries the account's name and its clear password."""
    if isinstance(password, str):
        password = password.encode("utf-8")
    return name == account_name and hmac.compare_digest(bytes(answer), password)


def resume_digest(key, salt):
    return md5(_b(key) + _b(salt))


def check_resume(key, salt, answer):
    return hmac.compare_digest(bytes(answer), resume_digest(key, salt))


def _b(v):
    return v.encode("utf-8") if isinstance(v, str) else bytes(v)

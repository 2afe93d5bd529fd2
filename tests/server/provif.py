"""The provisioning interface's answers to "PROVIF QUERY" packets.

Each answer is the body of an HTTP 200 "URL" reply, in JSON, built from the
service's accounts and groups:
  "quorvane_contact_info"  (id)            the contact's object
  "quorvane_find_contact"  (nickname, offset, max_results)
                           {"results": [contact, ...]} of users whose nickname
                           or user name holds the text, ignoring case
  "quorvane_group_info"    (id, or name)   the group's object
  "quorvane_groups"        (name, language, category, offset, max_results)
                           {"results": [group, ...]} of groups whose name holds
                           the text, ignoring case, in that language and that
                           category when one other than 0 is given
An unknown contact or group is answered [{"name":"error","value":{"code":1,
"message":...}}].  A contact object holds "id", "nickname", "status", "icon",
"rep" (decimal text) and "privileges"; a group object "id", "name",
"description", "long_description", "num_subscribers", "icon",
"discoverability", "pswd", "premium", "adult", "categories", "entry_level",
"locked" and "language", each of which a test may replace (GROUPINFO)."""

import json

ACTIONS = ("quorvane_contact_info", "quorvane_find_contact", "quorvane_group_info",
           "quorvane_groups")


def _error(message):
    return json.dumps([{"name": "error", "value": {"code": 1, "message": message}}]).encode()


def _window(items, query):
    try:
        offset = max(0, int(query.get("offset", "0")))
        count = int(query.get("max_results", "0")) or len(items)
    except ValueError:
        offset, count = 0, len(items)
    return items[offset:offset + count]


class ProviderQueries:
    def __init__(self, server):
        self.server = server
        self.group_fields = {}  # group id -> fields replacing the built ones
        web = server.web_requests
        for action in ACTIONS:
            web.answerers[("provif", action)] = getattr(self, "_" + action)

    def contact(self, account):
        return {"id": account.id, "nickname": account.nickname, "status": account.status_text,
                "icon": account.icon_id, "rep": str(account.rep),
                "privileges": account.privileges}

    def group(self, group):
        item = {"id": group.id, "name": group.name, "description": group.desc,
                "long_description": "", "num_subscribers": len(group.members),
                "icon": group.icon_id, "discoverability": True, "pswd": False, "premium": 0,
                "adult": 0, "categories": list(group.categories), "entry_level": 0, "locked": False, "language": group.language}
        item.update(self.group_fields.get(group.id, {}))
        return item

    def _accounts(self):
        service = self.server.service
        with service.lock:
            return sorted(service.accounts.values(), key=lambda a: a.id)

    def _groups(self):
        service = self.server.service
        with service.lock:
            return sorted(service.groups.values(), key=lambda g: g.id)

    def _quorvane_contact_info(self, conn, seen):
        account = self.server.service.find(_int(seen.query.get("id", "")))
        if account is None:
            return 200, _error("no such user"), {}
        return 200, json.dumps(self.contact(account)).encode(), {}

    def _quorvane_find_contact(self, conn, seen):
        text = seen.query.get("nickname", "").lower()
        found = [a for a in self._accounts()
                 if text in a.nickname.lower() or text in a.name.lower()]
        return 200, json.dumps(
            {"results": [self.contact(a) for a in _window(found, seen.query)]}).encode(), {}

    def _quorvane_group_info(self, conn, seen):
        found = None
        if "id" in seen.query:
            found = self.server.service.groups.get(_int(seen.query["id"]))
        elif "name" in seen.query:
            found = next((g for g in self._groups() if g.name == seen.query["name"]), None)
        if found is None:
            return 200, _error("no such group"), {}
        return 200, json.dumps(self.group(found)).encode(), {}

    def _quorvane_groups(self, conn, seen):
        text = seen.query.get("name", "").lower()
        language = _int(seen.query.get("language", "0"))
        category = _int(seen.query.get("category", "0"))
        found = [item for item in (self.group(g) for g in self._groups())
                 if text in item["name"].lower()
                 and (language == 0 or item["language"] == language)
                 and (category == 0 or category in item["categories"])]
        return 200, json.dumps({"results": _window(found, seen.query)}).encode(), {}


def _int(text):
    try:
        return int(text)
    except ValueError:
        return 0


def cmd_groupinfo(controller, rest):
    """GROUPINFO <group id> <json>: fields that replace the built ones in the
    provisioning interface's answers about that group."""
    group_id, _, text = rest.partition(" ")
    fields = json.loads(text or "{}")
    if not isinstance(fields, dict):
        raise ValueError("GROUPINFO <group id> <json object>")
    controller.server.provider_queries.group_fields[int(group_id)] = fields
    return ""

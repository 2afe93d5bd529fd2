"""The users' notices with their poll and clear endpoints and announcements,
and the provisioning interface's answers."""

import json
import unittest

from control import Controller
from datamap import encode
from test_service import ServiceCase, profile_map
from test_webrequests import reply_body


class NotificationsTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.control = Controller(self.server)
        self.notices = self.server.notifications

    def ask(self, client, mesg_id, url, parameters):
        client.send("URL QUERY", {"Mesg-Id": mesg_id, "Last": 1},
                    encode({"url": url, "parameters": parameters}))
        answer = client.expect("URL")
        self.assertEqual(answer.get("mesg-id"), str(mesg_id).encode())
        status, _, body = reply_body(answer)
        self.assertEqual(status, b"HTTP/1.1 200 OK")
        return json.loads(body)

    def test_the_first_profile_names_the_newest_notice_and_a_poll_returns_the_newer_ones(self):
        self.notices.add("alice", "global", 0, "welcome", created=100, announce=False)
        self.notices.add("alice", "private", 9, "clear", "m", "http://x", created=200)
        self.notices.add("bob", "global", 0, "not for alice", created=300)
        a = self.client()
        self.assertEqual(profile_map(a.login("alice", "secret")).get(b"nt"), b"200")
        items = self.ask(a, 5, "notify", "format=json&timestamp=100&device_id=2&language=en")
        self.assertEqual(items, [{"name": "private", "value": {
            "notification_private_id": 2, "notification_type_id": 9, "created_at_time": 200,
            "title": "clear", "message": "m", "link": "http://x"}}])
        self.assertEqual(len(self.ask(a, 6, "notify",
                                      "format=json&timestamp=0&device_id=2&language=en")), 2)
        self.assertEqual(self.control.handle("NOTIFYSEEN"),
                         ("OK poll:%d:100 poll:%d:0" % ((self.alice.id,) * 2), False))

    def test_a_notice_for_a_user_online_is_announced_and_clear_forgets_up_to_its_time(self):
        a = self.online("alice", "secret")
        reply = self.control.handle('NOTIFY alice {"scope":"private","type":7,"title":"won",'
                                    '"created":50}')
        self.assertEqual(reply, ("OK 1", False))
        a.expect("NP")
        self.notices.add("alice", "global", 0, "later", created=60)
        a.expect("NP")
        self.assertEqual(self.ask(a, 7, "notify_clear", "format=json&device_id=2&timestamp=50"),
                         [{"name": "success", "value": {}}])
        self.assertEqual([n.title for n in self.notices.notices("alice")], ["later"])
        self.assertEqual(self.control.handle("NOTIFYSEEN"),
                         ("OK clear:%d:50" % self.alice.id, False))
        self.assertEqual(self.control.handle('NOTIFY alice {"scope":"x"}')[0][:3], "ERR")
        self.assertEqual(self.control.handle("NOTIFY alice [1]")[0][:3], "ERR")


class ProviderQueriesTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.control = Controller(self.server)

    def ask(self, client, mesg_id, action, parameters=None):
        fields = {"action": action}
        if parameters is not None:
            fields["parameters"] = parameters
        client.send("PROVIF QUERY", {"Mesg-Id": mesg_id, "Last": 1}, encode(fields))
        _, _, body = reply_body(client.expect("URL"))
        return json.loads(body)

    def test_contacts_and_groups_are_answered_from_the_service(self):
        service = self.server.service
        service.add_group(31, "Tea lovers", "bob", members=("alice",))
        service.add_group(32, "Coffee", "bob")
        self.assertEqual(self.control.handle('GROUPINFO 31 {"locked":true,"premium":2}'),
                         ("OK", False))
        a = self.online("alice", "secret")
        found = self.ask(a, 1, "quorvane_find_contact", "max_results=5&nickname=BO")
        self.assertEqual([c["id"] for c in found["results"]], [self.bob.id])
        self.assertEqual(self.ask(a, 2, "quorvane_contact_info", "id=%d" % self.bob.id)["rep"],
                         str(self.bob.rep))
        self.assertEqual(self.ask(a, 3, "quorvane_contact_info", "id=9999")[0]["name"], "error")
        info = self.ask(a, 4, "quorvane_group_info", "id=31")
        self.assertEqual((info["name"], info["num_subscribers"], info["locked"],
                          info["premium"]), ("Tea lovers", 2, True, 2))
        self.assertEqual(self.ask(a, 5, "quorvane_group_info", "name=Coffee")["id"], 32)
        groups = self.ask(a, 6, "quorvane_groups", "offset=0&max_results=10&safe=1&name=o")
        self.assertEqual([g["id"] for g in groups["results"]], [31, 32])
        paged = self.ask(a, 7, "quorvane_groups", "offset=1&max_results=10&safe=1")
        self.assertEqual([g["id"] for g in paged["results"]], [32])

    def test_group_searches_by_language_take_their_window_of_that_language(self):
        service = self.server.service
        for group_id, language in ((41, 1), (42, 3), (43, 1), (44, 1), (45, 1), (46, 0)):
            service.add_group(group_id, "Group %d" % group_id, "bob", language=language)
        self.control.handle('GROUPINFO 46 {"language":3}')
        a = self.online("alice", "secret")
        ids = lambda found: [g["id"] for g in found["results"]]
        english = self.ask(a, 1, "quorvane_groups", "offset=0&max_results=4&language=1&safe=1")
        self.assertEqual(ids(english), [41, 43, 44, 45])
        self.assertEqual(english["results"][0]["language"], 1)
        self.assertEqual(ids(self.ask(a, 2, "quorvane_groups",
                                      "offset=2&max_results=1&language=1&safe=1")), [44])
        self.assertEqual(ids(self.ask(a, 3, "quorvane_groups",
                                      "offset=0&max_results=4&language=3&safe=1")), [42, 46])
        self.assertEqual(ids(self.ask(a, 4, "quorvane_groups",
                                      "offset=0&max_results=4&language=19&safe=1")), [])
        self.assertEqual(len(self.ask(a, 5, "quorvane_groups", "offset=0&max_results=10&safe=1")
                             ["results"]), 6)

    def test_group_searches_by_category_page_through_that_category(self):
        service = self.server.service
        for group_id, categories in ((51, [12]), (52, [12, 14]), (53, []), (54, [14]), (55, [12])):
            service.add_group(group_id, "Group %d" % group_id, "bob", language=1).categories = \
                categories
        a = self.online("alice", "secret")
        ids = lambda found: [g["id"] for g in found["results"]]
        gaming = self.ask(a, 1, "quorvane_groups",
                          "offset=0&max_results=2&language=1&safe=1&category=12")
        self.assertEqual(ids(gaming), [51, 52])
        self.assertEqual(gaming["results"][1]["categories"], [12, 14])
        self.assertEqual(ids(self.ask(a, 2, "quorvane_groups",
                                      "offset=2&max_results=2&language=1&safe=1&category=12")),
                         [55])
        self.assertEqual(ids(self.ask(a, 3, "quorvane_groups",
                                      "offset=0&max_results=9&safe=1&category=14")), [52, 54])
        # With no category, every group of the language.
        self.assertEqual(len(self.ask(a, 4, "quorvane_groups",
                                      "offset=0&max_results=9&language=1&safe=1")["results"]), 5)


if __name__ == "__main__":
    unittest.main()

"""The web API's answers: groups, subscriptions, the store, message packs and
statistics, through the tunnelled web requests."""

import json
import unittest

from control import Controller
from datamap import DataMap, encode
from framing import inflate
from requestshapes import client_query
from test_service import ServiceCase, profile_map
from test_webrequests import reply_body
import richmessages
import webservices


class WebServicesTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.control = Controller(self.server)
        self.svc.add_group(77, "Hikers", "bob", "walks", members=["alice"])
        self.a = self.online("alice", "secret")
        self.next_id = 100

    def send_query(self, url, before=(), **params):
        """(status line, body) of the reply; the parameters in their order, each value
        encoded as the client encodes; the packets of the commands in before come first."""
        self.next_id += 1
        self.a.send("URL QUERY", {"Mesg-Id": self.next_id, "Last": 1},
                    encode({"url": url, "parameters": client_query(*params.items())}))
        self.earlier = [self.a.expect(command) for command in before]
        answer = self.a.expect("URL")
        self.assertEqual(answer.get("mesg-id"), str(self.next_id).encode())
        status, headers, body = reply_body(answer)
        self.assertEqual(int(headers[b"Content-Length"]), len(body))
        return status, body

    def query(self, url, before=(), **params):
        """The reply's body, which must be a 200's."""
        status, body = self.send_query(url, before, **params)
        self.assertEqual(status, b"HTTP/1.1 200 OK", body)
        return body

    def refused(self, url, **params):
        """The reason of the server's 400 to the query, also told as a refusal."""
        status, body = self.send_query(url, **params)
        self.assertEqual(status, b"HTTP/1.1 400 Bad Request")
        self.assertEqual(len(self.server.refusals.take()), 1)
        return body.decode()

    def api(self, action, before=(), **params):
        return json.loads(self.query("api", before, format="json", action=action, **params))

    def command(self, action, body):
        self.next_id += 1
        self.a.send("COMMAND", {"Mesg-Id": self.next_id, "Content-Type": "application/json",
                                "Action": action, "Version": 2, "Language": "en",
                                "Last": 1}, body)
        answer = self.a.expect("COMMAND RESP")
        self.assertEqual(answer.get("mesg-id"), str(self.next_id).encode())
        inflate(answer)
        return answer.get_int(b"code"), answer.body

    def test_a_created_group_is_the_users_own_and_reaches_the_client(self):
        # The owner's client hears of the group before the reply.
        reply = self.api("quorvane.group.create", ("SUB PROFILE",), name="Tea & Cake",
                         user_id="2001",
                         hidden="1", adult="2", agree_terms="1", short_description="brew",
                         language_id="3", category_id="9")
        self.assertEqual(reply[0]["name"], "success")
        group_id = int(reply[0]["value"]["group_id"])
        group = self.svc.group(group_id)
        self.assertEqual((group.name, group.desc, group.members), ("Tea & Cake", "brew",
                                                                   {2001: 33}))
        pushed = profile_map(self.earlier[0]).map("group_sub").map(str(group_id))
        self.assertEqual(pushed.get("name"), b"Tea & Cake")
        self.assertEqual(pushed.map("2001").get("capabilities"), b"33")
        fields = self.server.provider_queries.group(group)
        self.assertEqual((fields["language"], fields["categories"], fields["adult"],
                          fields["discoverability"]), (3, [9], 2, False))
        self.assertEqual(self.control.handle("WEBSTATE")[0].split()[1], "created=%d" % group_id)

        for name, agree, code in (("tea & cake", "1", 9000), ("New", "0", 4), (" ", "1", 3)):
            error = self.api("quorvane.group.create", name=name, user_id="2001", hidden="0",
                             adult="0", agree_terms=agree)[0]
            self.assertEqual((error["name"], error["value"]["code"]), ("error", code))
            self.assertIsInstance(error["value"]["message"], str)

    def test_only_the_owner_updates_a_group(self):
        error = self.api("quorvane.group.update", user_id="2001", group_id="77",
                         short_description="x")[0]
        self.assertEqual((error["name"], error["value"]["code"]), ("error", 6))
        self.svc.set_member(77, "alice", 33)
        reply = self.api("quorvane.group.update", user_id="2001", group_id="77",
                         hidden="0", short_description="long walks")
        self.assertEqual(reply, [{"name": "success", "value": {"group_id": "77"}}])
        self.assertEqual(self.svc.group(77).desc, "long walks")
        self.assertEqual(self.api("quorvane.group.update", user_id="2001",
                                  group_id="5")[0]["value"]["code"], 2)

    def test_subscriptions_are_bought_with_credits_and_read_back(self):
        error = self.api("quorvane.client.user.group.loadsubscription", group_id="77")[0]
        self.assertEqual((error["name"], error["value"]["code"]), ("error", 1))
        self.assertEqual(self.api("quorvane.client.user.group.subscribe", group_id="77"),
                         [{"name": "success", "value": {}}])
        sub = self.api("quorvane.client.user.group.loadsubscription", group_id="77")[0]
        self.assertEqual(sub["name"], "subscription")
        # Days and the expiry as text, credits and the product as numbers.
        self.assertEqual(sub["value"], {"product_id": 1, "days": "30", "credits": 500,
                                        "expire_time": str(int(self.svc.clock()) + 30 * 86400)})
        self.assertEqual(self.control.handle("CREDITS alice 10"), ("OK", False))
        self.assertEqual(self.a.expect("BALANCE CHANGED").get("balance"), b"10")
        error = self.api("quorvane.client.user.group.subscribe", group_id="77")[0]
        self.assertEqual(error["value"]["code"], 9)
        self.assertEqual(self.api("quorvane.client.user.group.subscribe",
                                  group_id="404")[0]["value"]["code"], 2)
        self.assertIn("quorvane.no.such", self.refused("api", format="json",
                                                       action="quorvane.no.such"))

    def test_message_packs_are_sent_throttled_and_cancelled(self):
        sent = self.api("quorvane.message.pack.entry.send", message_entry_id="101",
                        message_content="{}", target_id="77", is_group="1")
        self.assertEqual(sent, [{"name": "success", "value": {
            "message_html": '<div class="message-pack-entry" data-entry="101">'
                            'Hello there!</div>'}}])
        for entry, target, code in (("999", "2002", 3), ("101", "5", 2)):
            error = self.api("quorvane.message.pack.entry.send", message_entry_id=entry,
                             message_content="{}", target_id=target)[0]
            self.assertEqual((error["name"], error["value"]["code"]), ("error", code))
        for _ in range(webservices.SEND_LIMIT - 1):
            self.api("quorvane.message.pack.entry.send", message_entry_id="102",
                     message_content="{}", target_id="2002")
        throttled = self.api("quorvane.message.pack.entry.send", message_entry_id="102",
                             message_content="{}", target_id="2002")[0]
        self.assertEqual(throttled["name"], "throttled")
        self.assertGreater(throttled["value"]["time_to_wait"], 0)
        self.assertEqual(self.control.handle("WEBSTATE")[0].split()[3],
                         "sent=2001:101:77:1" + ",2001:102:2002:0" * 4)

        self.assertEqual(self.api("quorvane.message.pack.cancel", message_pack_id="2"),
                         [{"name": "success", "value": {}}])
        error = self.api("quorvane.message.pack.cancel", message_pack_id="2")[0]
        self.assertEqual(error["value"]["code"], 2)

    def test_a_sent_entry_reaches_its_recipients_as_a_rich_message(self):
        b = self.online("bob", "hunter2")
        self.a.expect("SUB PROFILE")  # bob's presence: they share a group

        def delivered(client, **headers):
            mesg = client.expect("MESG")
            self.assertEqual(mesg.get("content-type"), b"image/jpeghtml")
            self.assertEqual((mesg.get("source-id"), mesg.get("name")), (b"2001", b"Alice"))
            for name, value in headers.items():
                self.assertEqual(mesg.get(name.replace("_", "-")), value)
            self.assertTrue(mesg.has(b"last"))
            # The entry's picture, ending at its end-of-image marker, then the finished HTML.
            end = mesg.body.index(b"\xff\xd9") + 2
            self.assertTrue(mesg.body.startswith(b"\xff\xd8"))
            self.assertEqual(mesg.body[:end], richmessages.TINY_JPEG)
            return mesg.body[end:].decode()

        # A contact online hears the entry with the values the sender gave.
        sent = self.api("quorvane.message.pack.entry.send", message_entry_id="202",
                        message_content='{"to":"Ann"}', target_id="2002")[0]
        html = sent["value"]["message_html"]
        self.assertIn("Congratulations, Ann!", html)
        self.assertEqual(delivered(b), html)
        heard = self.svc.expect_message("bob", source="alice", timeout=1)
        self.assertEqual(heard.content_type, b"image/jpeghtml")
        # Every other member of a group, with the group as target; not the sender.
        sent = self.api("quorvane.message.pack.entry.send", message_entry_id="101",
                        message_content="{}", target_id="77", is_group="1")[0]
        self.assertEqual(delivered(b, target_id=b"77"), sent["value"]["message_html"])

        # An offline contact finds it stored; an offline member has it counted as missed.
        self.svc.end_session("bob")
        # (what bob's client never acknowledged is stored again)
        bob = self.svc.account("bob")
        waiting, missed = len(bob.stored), dict(bob.gmissed)
        self.api("quorvane.message.pack.entry.send", ("SUB PROFILE",), message_entry_id="103",
                 message_content="{}", target_id="2002")
        self.api("quorvane.message.pack.entry.send", message_entry_id="103",
                 message_content="{}", target_id="77", is_group="1")
        stored = bob.stored[waiting:]
        self.assertEqual([m.content_type for m in stored], [b"image/jpeghtml"])
        self.assertTrue(stored[0].body.endswith(b"See you soon!</div>"))
        self.assertEqual(bob.gmissed.get(77, 0), missed.get(77, 0) + 1)
        self.assertEqual(self.control.handle("STORED bob"), ("OK %d" % (waiting + 1), False))

        # Refused, throttled or in error, nothing is delivered.
        self.svc.refuse_private("bob")
        error = self.api("quorvane.message.pack.entry.send", message_entry_id="101",
                         message_content="{}", target_id="2002")[0]
        self.assertEqual((error["name"], error["value"]["code"]), ("error", 13))
        self.api("quorvane.message.pack.entry.send", message_entry_id="101",
                 message_content="{}", target_id="77", is_group="1")
        throttled = self.api("quorvane.message.pack.entry.send", message_entry_id="101",
                             message_content="{}", target_id="77", is_group="1")[0]
        self.assertEqual(throttled["name"], "throttled")
        self.assertEqual(len(bob.stored), waiting + 1)
        self.assertEqual(bob.gmissed.get(77, 0), missed.get(77, 0) + 2)

    def test_pack_lists_are_the_users_and_entries_carry_their_values(self):
        web = self.server.web_services
        alice = self.svc.account("alice").id
        packs = web.pack_list_reply(alice, "http://web.test")[0]
        self.assertEqual(packs["name"], "message_packs")
        values = [p["value"] for p in packs["value"]]
        self.assertEqual([(v["message_pack_id"], v["name"], v["purchased"]) for v in values],
                         [(1, "Greetings", 1), (2, "Celebrations", 1), (3, "Party Pack", 0),
                          (4, "Thank You Notes", 0), (5, "Seasons", 0),
                          (6, "Golden Collection", 0)])
        self.assertEqual(values[0]["icon_data"]["value"]["url"], "http://web.test/packs/1.png")
        self.assertEqual(values[0]["expiry_data"]["value"]["expired"], 0)
        entries = web.entry_list_reply(2)[0]["value"]
        self.assertEqual([e["value"]["message_pack_entry_id"] for e in entries], [201, 202])
        self.assertIn("<input name='to' required maxlength='20'", entries[1]["value"]["content"])
        self.assertEqual(web.entry_list_reply(9)[0]["value"]["code"], 2)

        # The values come percent-encoded once; the message says the entry with them.
        sent = self.api("quorvane.message.pack.entry.send", message_entry_id="202",
                        message_content='{"to":"Bob <3"}', target_id="2002")[0]
        self.assertEqual(sent["value"]["message_html"],
                         '<div class="message-pack-entry" data-entry="202">'
                         'Congratulations, Bob &lt;3!</div>')
        plain = self.api("quorvane.message.pack.entry.send", message_entry_id="101",
                         message_content="{}", target_id="2002")[0]
        self.assertEqual(plain["value"]["message_html"],
                         '<div class="message-pack-entry" data-entry="101">Hello there!</div>')
        # Values encoded twice read as "%7B%7D" once decoded: no JSON object, refused.
        self.assertIn("message_content", self.refused(
            "api", format="json", action="quorvane.message.pack.entry.send",
            message_entry_id="101", message_content="%7B%7D", target_id="2002"))

        # A cancelled pack leaves the list; none left is the "no packs" error.
        self.api("quorvane.message.pack.cancel", message_pack_id="1")
        self.assertEqual([p["value"]["purchased"]
                          for p in web.pack_list_reply(alice, "")[0]["value"]],
                         [0, 1, 0, 0, 0, 0])
        self.assertEqual(self.control.handle("PACKS alice -"), ("OK", False))
        self.assertEqual(web.pack_list_reply(alice, "")[0],
                         {"name": "error", "value": {"code": 4,
                                                     "message": "You have no message packs yet."}})

    def test_pack_icons_are_pngs(self):
        png = webservices.pack_icon_png(1)
        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertEqual(png[16:24], bytes.fromhex("0000003000000030"))
        self.assertIsNone(webservices.pack_icon_png(99))

    def test_prices_and_purchases_are_datamaps(self):
        def item(body):
            return DataMap.parse(body).map("0")

        price = item(self.query("product", format="datamap", product_id="1", d="x", v="1"))
        self.assertEqual(price.get("name"), b"product")
        self.assertEqual(dict(price.map("value").items()),
                         {b"product_id": b"1", b"credits": b"500", b"days": b"30"})
        premium = item(self.query("product", format="datamap", product_id="1", d="x", v="1",
                                  prem="1"))
        self.assertEqual(premium.map("value").get("credits"), b"400")
        unknown = item(self.query("product", format="datamap", product_id="99", d="x", v="1"))
        self.assertEqual((unknown.get("name"), unknown.get("value")), (b"error", None))

        self.assertEqual(self.control.handle("CREDITS alice 1300"), ("OK", False))
        self.assertEqual(self.a.expect("BALANCE CHANGED").get("balance"), b"1300")
        # The session hears the new balance before the reply.
        bought = item(self.query("purchase", ("BALANCE CHANGED",), format="datamap",
                                 basket="2|77"))
        self.assertEqual(self.earlier[0].get("balance"), b"100")
        self.assertEqual(bought.get("name"), b"success")
        self.assertEqual(bought.map("value").get("credits_left"), b"100")
        self.assertEqual(self.api("quorvane.client.user.group.loadsubscription",
                                  group_id="77")[0]["value"]["product_id"], 2)
        # Too dear now, and unknown products: errors without a value.
        for basket in ("2|77", "99|77"):
            refused = item(self.query("purchase", format="datamap", basket=basket))
            self.assertEqual((refused.get("name"), refused.get("value")), (b"error", None))

    def test_store_purchases_go_to_their_targets_and_are_throttled(self):
        def purchase(basket, before=()):
            return DataMap.parse(self.query("purchase", before, format="datamap",
                                            basket=basket)).map("0")

        self.svc.add_account("carol", "pw", 2009)
        self.svc.add_contact("alice", "carol")
        self.assertEqual(self.control.handle("CREDITS alice 1000"), ("OK", False))
        self.a.expect("BALANCE CHANGED")
        self.a.send("BALANCE QUERY", {"Mesg-Id": 5, "Last": 1})
        self.assertEqual(self.a.expect("BALANCE QUERY RESULT").get("balance"), b"1000")
        # A bot for a group of the buyer's, a pack for a contact or the buyer; a free bot.
        for basket, left in (("51|77", b"700"), ("61|2009", b"580"), ("62|2001", b"500"),
                             ("52|77", b"500")):
            bought = purchase(basket, ("BALANCE CHANGED",))
            self.assertEqual((bought.get("name"), self.earlier[0].get("balance")),
                             (b"success", left))
        # Not the buyer's group, not a contact, too dear, or a scripted failure.
        self.assertEqual(self.control.handle("PURCHASEFAIL 1"), ("OK", False))
        for basket in ("61|2009", "51|404", "61|2002", "54|77"):
            self.assertEqual(purchase(basket).get("name"), b"error")
        self.assertEqual(self.control.handle("WEBSTATE")[0].split()[2],
                         "purchases=2001:51:77,2001:61:2009,2001:62:2001,2001:52:77")
        # Past the limit a minute: throttled with the time to wait.
        with self.server.web_services._lock:
            self.server.web_services.purchase_times[2001] *= 3
        throttled = purchase("52|77")
        self.assertEqual(throttled.get("name"), b"throttled")
        self.assertGreater(int(throttled.map("value").get("time_to_wait")), 0)

    def test_a_bought_pack_is_owned_by_its_recipient(self):
        def owned(user):
            reply = self.server.web_services.pack_list_reply(self.svc.account(user).id, "")
            return [v["value"]["name"] for v in reply[0]["value"] if v["value"]["purchased"]]

        def purchase(basket):
            return DataMap.parse(self.query("purchase", ("BALANCE CHANGED",), format="datamap",
                                            basket=basket)).map("0").get("name")

        self.svc.add_account("carol", "pw", 2009)
        self.svc.add_contact("alice", "carol")
        self.assertEqual(self.control.handle("CREDITS alice 1000"), ("OK", False))
        self.a.expect("BALANCE CHANGED")
        # Not owned, so its entries cannot be sent.
        refused = self.api("quorvane.message.pack.entry.send", message_entry_id="301",
                           message_content="{}", target_id="2009")[0]
        self.assertEqual((refused["name"], refused["value"]["code"]), ("error", 3))

        # For the buyer, then a gift for a contact: each recipient owns the pack bought.
        self.assertEqual(purchase("61|2001"), b"success")
        self.assertEqual(owned("alice"), ["Greetings", "Celebrations", "Party Pack"])
        self.assertEqual(purchase("62|2009"), b"success")
        self.assertEqual(owned("carol"), ["Greetings", "Celebrations", "Thank You Notes"])
        self.assertEqual(owned("alice"), ["Greetings", "Celebrations", "Party Pack"])
        sent = self.api("quorvane.message.pack.entry.send", message_entry_id="301",
                        message_content="{}", target_id="2009")[0]
        self.assertEqual(sent["value"]["message_html"],
                         '<div class="message-pack-entry" data-entry="301">Party time!</div>')
        # A failed purchase adds nothing.
        self.assertEqual(self.control.handle("PURCHASEFAIL 1"), ("OK", False))
        refused = DataMap.parse(self.query("purchase", format="datamap", basket="63|2001"))
        self.assertEqual(refused.map("0").get("name"), b"error")
        self.assertNotIn("Seasons", owned("alice"))

    def test_statistics_and_achievements(self):
        code, body = self.command("get_group_stats", b'{"id":"77"}\n')
        self.assertEqual(code, 0)
        stats = json.loads(body)
        self.assertEqual(set(stats), {"details", "top25", "next30", "trends"})
        self.assertEqual(stats["details"]["name"], "Hikers")
        self.assertEqual([r["subId"] for r in sorted(stats["top25"],
                                                     key=lambda r: r["subId"])],
                         [2001, 2002])
        details = stats["details"]
        self.assertEqual(details["lineCount"], sum(r["lineCount"] for r in stats["top25"]))
        self.assertEqual(details["lineCount"], sum(details[k] for k in (
            "textCount", "imageCount", "voiceCount", "packCount")))
        self.assertEqual(stats["trends"][-1]["day"], details["timestamp"] // 86400)
        self.assertEqual(len(stats["trends"]), webservices.TREND_DAYS)
        self.assertEqual(set(stats["trends"][0]), {"day", "lineCount"})
        # Long enough to go compressed, and so in chunks.
        self.assertGreaterEqual(len(body), webservices.STATS_COMPRESS_AT)

        self.assertEqual(self.control.handle('WEBSTATS 77 {"details":{"x":1}}'), ("OK", False))
        self.assertEqual(self.command("get_group_stats", b'{"id":"77"}\n'),
                         (0, b'{"details":{"x":1}}'))
        self.assertEqual(self.command("get_group_stats", b'{"id":"5"}\n')[0], 2)
        # A body other than the compact writer's {"id":"<decimal>"} is refused.
        self.assertEqual(self.command("get_group_stats", b"{}")[0], 400)
        self.assertEqual(self.command("get_group_stats", b'{"id": "77"}\n')[0], 400)
        self.assertEqual(len(self.server.refusals.take()), 2)
        self.assertEqual(self.control.handle("WEBREPLY command get_group_stats command 7 "),
                         ("OK", False))
        self.assertEqual(self.command("get_group_stats", b'{"id":"77"}\n'), (7, b""))

        code, body = self.command("get_sub_achievements", b'{"id":"2001"}\n')
        self.assertEqual(code, 0)
        self.assertEqual([a["achievement_id"] for a in json.loads(body)], [1, 2, 3])
        self.assertEqual(self.command("get_sub_achievements", b'{"id":"9"}\n')[0], 2)


if __name__ == "__main__":
    unittest.main()

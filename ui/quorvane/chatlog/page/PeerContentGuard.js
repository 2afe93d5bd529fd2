// The first script of every document that holds a peer's markup (a rich message's frame, a
// message pack's entry page), run before anything of the peer's. It takes away every road to a
// host that a script has on its own (peer connections, sockets, requests, workers), keeps the
// document from holding other documents (whose windows would bring those roads back), and
// bounds the markup: no deeper than kMaxDepth, no more than kMaxElements elements, and none of
// the effects that cost the engine memory or time without limit. The markup the document
// starts with is bounded before it is shown (boundPeerMarkup); what scripts or the parser add
// later is bounded before the next frame is drawn.
(function () {
    "use strict";

    var kMaxDepth = 32;
    var kMaxElements = 4000;
    var define = Object.defineProperty;

    function takeAway(owner, name, value) {
        if (!owner) return;
        try {
            define(owner, name, { value: value, writable: false, configurable: false });
        } catch (e) {
            // Not there, or fixed by the engine: nothing to take.
        }
    }

    // ---- roads to a host ----

    var names = ["RTCPeerConnection", "webkitRTCPeerConnection", "RTCDataChannel",
                 "RTCIceTransport", "RTCDtlsTransport", "RTCSctpTransport", "WebSocket",
                 "WebSocketStream", "WebTransport", "EventSource", "XMLHttpRequest", "Worker",
                 "SharedWorker", "ServiceWorker", "ServiceWorkerContainer", "PresentationRequest",
                 "PaymentRequest", "BackgroundFetchManager", "PushManager", "DOMParser",
                 "XSLTProcessor"];
    Object.getOwnPropertyNames(window).forEach(function (name) {
        if (/^(webkit)?RTC/.test(name)) names.push(name);
    });
    names.forEach(function (name) { takeAway(window, name, undefined); });
    takeAway(window, "fetch", function () {
        return Promise.reject(new TypeError("Refused"));
    });
    var nav = window.Navigator && Navigator.prototype;
    takeAway(nav, "sendBeacon", function () { return false; });
    ["serviceWorker", "mediaDevices", "getUserMedia", "webkitGetUserMedia", "presentation",
     "registerProtocolHandler", "share", "credentials", "usb", "serial", "hid", "bluetooth", "xr"]
        .forEach(function (name) { takeAway(nav, name, undefined); });

    // Other documents have windows of their own, with every road above: the document holds
    // none. Their elements go the moment they are put in, before the script that put them
    // there goes on; their windows and documents are not given out meanwhile.
    var kHolders = "iframe,frame,object,embed,portal";
    [window.HTMLIFrameElement, window.HTMLFrameElement, window.HTMLObjectElement]
        .forEach(function (type) {
            if (!type) return;
            ["contentWindow", "contentDocument"].forEach(function (name) {
                try {
                    define(type.prototype, name, { get: function () { return null; },
                                                   configurable: false });
                } catch (e) {}
            });
        });
    [window.HTMLObjectElement, window.HTMLEmbedElement, window.HTMLIFrameElement,
     window.HTMLFrameElement].forEach(function (type) {
        if (type) takeAway(type.prototype, "getSVGDocument", function () { return null; });
    });
    // Shadow trees would hide what is put into them from the checks below.
    takeAway(Element.prototype, "attachShadow", function () { throw new TypeError("Refused"); });
    takeAway(Element.prototype, "setInnerHTML", undefined);
    ["open", "write", "writeln"].forEach(function (name) {
        takeAway(Document.prototype, name, function () {});
    });
    takeAway(window, "open", function () { return null; });

    // Links that only warm up connections to a host (or look names up) go with the holders.
    function isHintLink(element) {
        if (element.localName !== "link") return false;
        var rel = (element.getAttribute("rel") || "").toLowerCase();
        return rel.split(/\s+/).indexOf("stylesheet") < 0;
    }
    window.addEventListener("DOMNodeInserted", function (event) {
        var node = event.target;
        if (!node || node.nodeType !== 1) return;
        var found = [];
        if (node.matches(kHolders) || isHintLink(node)) found.push(node);
        Array.prototype.forEach.call(node.querySelectorAll(kHolders + ",link"), function (e) {
            if (e.localName !== "link" || isHintLink(e)) found.push(e);
        });
        found.forEach(function (e) { if (e.parentNode) e.parentNode.removeChild(e); });
    }, true);

    // ---- costly markup ----

    // Effects whose cost has no bound of their size (blurs, blends, layers of their own,
    // animation) are off; written into an element's own style they are taken out, since
    // there they would win over any style sheet.
    var kCostly = ["filter", "-webkit-filter", "backdrop-filter", "-webkit-backdrop-filter",
                   "mix-blend-mode", "will-change", "box-shadow", "text-shadow",
                   "-webkit-box-reflect", "transform", "transform-style", "perspective",
                   "animation", "transition", "mask", "-webkit-mask", "mask-image",
                   "-webkit-mask-image"];
    var kGuardRules = "@layer peer-content-guard{*,*::before,*::after{" +
        "filter:none!important;backdrop-filter:none!important;" +
        "-webkit-backdrop-filter:none!important;mix-blend-mode:normal!important;" +
        "will-change:auto!important;box-shadow:none!important;text-shadow:none!important;" +
        "-webkit-box-reflect:none!important;transform:none!important;" +
        "transform-style:flat!important;perspective:none!important;" +
        "animation:none!important;transition:none!important;mask:none!important;" +
        "-webkit-mask:none!important;}}";
    // A layer's important rules win over every unlayered one, and over those of layers
    // declared later: this one is declared first in the document, and kept first.
    var guardStyle = document.createElement("style");
    guardStyle.textContent = kGuardRules;
    function keepGuardFirst() {
        var head = document.head || document.documentElement;
        if (!head) return;
        if (guardStyle.textContent !== kGuardRules) guardStyle.textContent = kGuardRules;
        if (head.firstChild !== guardStyle) head.insertBefore(guardStyle, head.firstChild);
    }
    keepGuardFirst();

    function cleanStyle(element) {
        var style = element.style;
        if (!style || !element.hasAttribute("style")) return;
        for (var i = 0; i < kCostly.length; ++i) {
            if (style.getPropertyValue(kCostly[i]) !== "") style.removeProperty(kCostly[i]);
        }
    }

    // The text an element shows, without that of its scripts and styles.
    function shownText(element) {
        var text = "";
        var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            var owner = node.parentNode && node.parentNode.localName;
            if (owner !== "script" && owner !== "style") text += node.data;
        }
        return text;
    }

    // Bounds the elements under `root`, which stands at `depth` (the number of elements from
    // it up to the document's top, itself included), given room for `room` more elements:
    // an element deeper than kMaxDepth gives way to its text, and elements beyond the room
    // go. Returns the elements kept.
    function bound(root, depth, room) {
        var kept = 0;
        var stack = [[root, depth]];
        while (stack.length > 0) {
            var top = stack.pop();
            var children = [];
            for (var c = top[0].firstElementChild; c; c = c.nextElementSibling) children.push(c);
            for (var i = 0; i < children.length; ++i) {
                var child = children[i];
                var childDepth = top[1] + 1;
                if (kept >= room) {
                    child.parentNode.removeChild(child);
                } else if (childDepth > kMaxDepth) {
                    child.parentNode.replaceChild(document.createTextNode(shownText(child)),
                                                  child);
                } else {
                    ++kept;
                    cleanStyle(child);
                    stack.push([child, childDepth]);
                }
            }
        }
        return kept;
    }

    function depthOf(node) {
        var depth = 0;
        for (var n = node; n && n.nodeType === 1; n = n.parentNode) {
            if (++depth > kMaxDepth) break;
        }
        return depth;
    }

    var allElements = document.getElementsByTagName("*");

    // What the document starts with: `root` (a fragment) before it goes under `parent`.
    define(window, "boundPeerMarkup", {
        value: function (root, parent) {
            bound(root, depthOf(parent), Math.max(0, kMaxElements - allElements.length));
        },
        writable: false,
        configurable: false
    });

    new MutationObserver(function (records) {
        keepGuardFirst();
        for (var i = 0; i < records.length; ++i) {
            var record = records[i];
            if (record.type === "attributes") {
                cleanStyle(record.target);
                continue;
            }
            for (var j = 0; j < record.addedNodes.length; ++j) {
                var node = record.addedNodes[j];
                if (node.nodeType !== 1 || !node.isConnected || node === guardStyle) continue;
                var inside = node.getElementsByTagName("*").length + 1;
                var room = kMaxElements - (allElements.length - inside);
                if (room <= 0) {
                    node.parentNode.removeChild(node);
                    continue;
                }
                var depth = depthOf(node);
                if (depth > kMaxDepth) {
                    node.parentNode.replaceChild(document.createTextNode(shownText(node)), node);
                    continue;
                }
                cleanStyle(node);
                bound(node, depth, room - 1);
            }
        }
    }).observe(document, { childList: true, subtree: true, attributes: true,
                           attributeFilter: ["style"] });
})();

// The chat log page: the program runs this script in a script world of its own, where the
// bridge is; the page's document cannot reach it, and rich messages live in sandboxed frames
// of their own. Rows arrive from the program in batches (chatLogApply); clicks on the rows'
// links and pictures go back through the one bridge object, "ChatLogView".
"use strict";

// Whether the log follows new rows to the bottom; the program sets it to false before a
// history download, and the user's scrolling sets it.
var bScrolledToBottom = true;

// Where our own last scroll left the view; null once the user has moved it.
var scrolledTo = null;

function scrollToBottom() {
    var root = document.scrollingElement || document.documentElement;
    root.scrollTop = root.scrollHeight;
    scrolledTo = root.scrollTop;
}

(function () {
    var rows = new Map();
    var bridge = null;

    // Rows live in blocks of at most kBlock rows, and blocks in groups of at most kBlock
    // blocks, in document order: a new row then changes one short block and one short group,
    // and the engine lays out and paints a few dozen boxes, not every row of a long log.
    var kBlock = 64;
    var tail = null;
    var tailCount = 0;
    var tailGroup = null;
    var tailGroupCount = 0;

    function newBlock() {
        var block = document.createElement("div");
        block.className = "rows";
        return block;
    }

    function appendRow(element) {
        if (!tail || tailCount >= kBlock) {
            if (!tailGroup || tailGroupCount >= kBlock) {
                tailGroup = newBlock();
                tailGroupCount = 0;
                document.body.appendChild(tailGroup);
            }
            tail = newBlock();
            tailCount = 0;
            tailGroup.appendChild(tail);
            ++tailGroupCount;
        }
        tail.appendChild(element);
        ++tailCount;
    }

    // A block or group that rows were put into grows past twice its size: its second half
    // becomes a block of its own behind it.
    function split(block) {
        if (!block || block === document.body || block.childElementCount <= 2 * kBlock) return;
        var half = newBlock();
        var moved = 0;
        while (block.childElementCount > kBlock) {
            half.insertBefore(block.lastElementChild, half.firstChild);
            ++moved;
        }
        block.parentNode.insertBefore(half, block.nextSibling);
        if (block === tail) {
            tail = half;
            tailCount = moved;
        } else if (block === tailGroup) {
            tailGroup = half;
            tailGroupCount = moved;
        }
        split(block.parentNode);
    }

    // Form elements give way to their content, so that nothing in the log can be submitted.
    function unwrapForms(element) {
        var forms = element.getElementsByTagName("form");
        while (forms.length > 0) {
            var form = forms[0];
            while (form.firstChild) form.parentNode.insertBefore(form.firstChild, form);
            form.parentNode.removeChild(form);
        }
    }

    // A rich message's frame is made only when its row comes near the part of the log in
    // view, and made again when it comes back: a frame costs the engine its own document and
    // a share of every layout, so a long log of them costs no more than the few near the view.
    // The row holds a slot in its place, as high as the frame's document last said it was (or
    // a default); the frame the program built waits outside the document until its slot is
    // near. A frame runs none of the peer's script: the program's own script in it tells its
    // height (a number) and the link the user clicked, and nothing else is heard from it.
    var kMaxLiveFrames = 48;
    var kMinFrameHeight = 16;
    var kMaxFrameHeight = 4000;
    var frameOfSlot = new WeakMap();
    var liveSlots = new Set();
    var nearSlots = new Set();
    // A row's frame height, kept while the row lives, whatever document it shows; and the
    // heights the program has not heard yet (it keeps them for a page loaded again).
    var heightOfRow = new Map();
    var heardHeights = [];
    // A rich row's markup as the program sent it: its document differs by its slots.
    var sentHTML = new WeakMap();
    var putRows = [];

    function deferFrames(element, html) {
        var frames = Array.prototype.slice.call(element.getElementsByClassName("richframe"));
        if (frames.length === 0) return;
        sentHTML.set(element, html);
        for (var i = 0; i < frames.length; ++i) {
            var slot = document.createElement("div");
            slot.className = "richslot";
            frameOfSlot.set(slot, frames[i]);
            frames[i].parentNode.replaceChild(slot, frames[i]);
        }
    }

    function build(html) {
        var holder = document.createElement("template");
        holder.innerHTML = html;
        var element = holder.content.firstElementChild;
        if (element) {
            unwrapForms(element);
            deferFrames(element, html);
        }
        return element;
    }

    // A row that replaces another starts with its slots at the old ones' heights, until its
    // own are measured.
    function keepFrameHeights(old, element) {
        var before = old.getElementsByClassName("richslot");
        var after = element.getElementsByClassName("richslot");
        for (var i = 0; i < before.length && i < after.length; ++i) {
            if (!after[i].style.height) after[i].style.height = before[i].style.height;
        }
    }

    function clampHeight(height) {
        return Math.max(kMinFrameHeight, Math.min(kMaxFrameHeight, Math.ceil(height)));
    }

    // A row's slots take the height its frame had, when one is known.
    function sizeSlots(id, element) {
        if (!heightOfRow.has(id)) return;
        var slots = element.getElementsByClassName("richslot");
        for (var i = 0; i < slots.length; ++i) {
            if (!slots[i].style.height) slots[i].style.height = heightOfRow.get(id) + "px";
        }
    }

    // A frame's document told its height.
    function frameMeasured(slot, height) {
        height = clampHeight(height);
        var row = slot.closest("[chatlogitem]");
        var id = row ? row.getAttribute("chatlogitem") : null;
        if (id !== null && heightOfRow.get(id) !== height) {
            heightOfRow.set(id, height);
            heardHeights.push([id, height]);
        }
        if (!slot.isConnected || slot.style.height === height + "px") return;
        beforeChanges();
        slot.style.height = height + "px";
        if (String(bScrolledToBottom) === "true") scrollWanted = true;
    }

    function slotOfWindow(source) {
        if (!source) return null;
        var found = null;
        liveSlots.forEach(function (slot) {
            var frame = frameOfSlot.get(slot);
            if (!found && frame && frame.contentWindow === source) found = slot;
        });
        return found;
    }

    // Frames load a few at a time, the nearest to the view first, so that those in view are
    // not kept waiting by the ones above and below it. A frame is loading until its document
    // has loaded, or for a second at most.
    var kLoadingAtOnce = 6;
    var kLoadingMs = 1000;
    var loadingSlots = new Set();

    function attach(slot) {
        var frame = frameOfSlot.get(slot);
        if (!frame) return;
        if (!frame.dataset.heard) {
            frame.dataset.heard = "1";
            frame.addEventListener("load", function () { loaded(slot); });
        }
        slot.appendChild(frame);
        liveSlots.add(slot);
        loadingSlots.add(slot);
        setTimeout(function () { loaded(slot); }, kLoadingMs);
    }

    function detach(slot) {
        var frame = frameOfSlot.get(slot);
        liveSlots.delete(slot);
        loadingSlots.delete(slot);
        if (frame && frame.parentNode) frame.parentNode.removeChild(frame);
    }

    function loaded(slot) {
        if (loadingSlots.delete(slot)) settleSoon();
    }

    // The frames near the view live, at most kMaxLiveFrames of them: the nearest to the view
    // when more are near; a frame that went far is dropped only when another needs its place.
    function settle() {
        var wanted = [];
        nearSlots.forEach(function (slot) { wanted.push(slot); });
        liveSlots.forEach(function (slot) { if (!nearSlots.has(slot)) wanted.push(slot); });
        var view = window.innerHeight;
        var distance = new Map();
        wanted.forEach(function (slot) {
            var box = slot.getBoundingClientRect();
            distance.set(slot, box.bottom < 0 ? -box.bottom : box.top > view ? box.top - view : 0);
        });
        wanted.sort(function (a, b) { return distance.get(a) - distance.get(b); });
        if (wanted.length > kMaxLiveFrames) wanted.length = kMaxLiveFrames;
        var keep = new Set(wanted);
        Array.from(liveSlots).forEach(function (slot) { if (!keep.has(slot)) detach(slot); });
        for (var i = 0; i < wanted.length && loadingSlots.size < kLoadingAtOnce; ++i) {
            if (!liveSlots.has(wanted[i])) attach(wanted[i]);
        }
    }

    var settleWanted = false;
    function settleSoon() {
        if (settleWanted) return;
        settleWanted = true;
        requestAnimationFrame(function () {
            settleWanted = false;
            settle();
        });
    }

    var nearness = new IntersectionObserver(function (entries) {
        for (var i = 0; i < entries.length; ++i) {
            if (entries[i].isIntersecting) nearSlots.add(entries[i].target);
            else nearSlots.delete(entries[i].target);
        }
        settle();
    }, { rootMargin: "150% 0px" });

    // Near slots left without a frame (more were near than may live) get one as the view moves.
    window.addEventListener("scroll", function () {
        if (nearSlots.size > kMaxLiveFrames) settleSoon();
    });

    // `known`: the height the program kept for the row's frame, for a page loaded again.
    function put(id, element, known) {
        if (element) {
            rows.set(id, element);
            if (!heightOfRow.has(id) && typeof known === "number" && isFinite(known))
                heightOfRow.set(id, clampHeight(known));
            if (sentHTML.has(element)) {
                sizeSlots(id, element);
                putRows.push(element);
            }
        }
    }

    // A row that leaves the log takes its slots out of the reckoning.
    function forget(row) {
        if (!row || !sentHTML.has(row)) return;
        var slots = row.getElementsByClassName("richslot");
        for (var i = 0; i < slots.length; ++i) {
            nearness.unobserve(slots[i]);
            nearSlots.delete(slots[i]);
            detach(slots[i]);
        }
    }

    function observePutSlots() {
        for (var r = 0; r < putRows.length; ++r) {
            if (!putRows[r].isConnected) continue;
            var slots = putRows[r].getElementsByClassName("richslot");
            for (var i = 0; i < slots.length; ++i) nearness.observe(slots[i]);
        }
        putRows = [];
    }

    // Changes wait for the next frame to be scrolled to, so that rows arriving one by one cost
    // one layout per frame rather than one each. Until that frame, the user's position is
    // judged against the page's height from before the waiting changes: rows that grew the
    // page below a log at the bottom are not the user scrolling away.
    var heightBefore = -1;
    var scrollWanted = false;

    function beforeChanges() {
        if (heightBefore >= 0) return;
        var root = document.scrollingElement || document.documentElement;
        heightBefore = root.scrollHeight;
        requestAnimationFrame(function () {
            heightBefore = -1;
            var wanted = scrollWanted;
            scrollWanted = false;
            if (wanted && String(bScrolledToBottom) === "true") scrollToBottom();
        });
    }

    window.chatLogApply = function (operations) {
        if (operations.length > 0) beforeChanges();
        for (var i = 0; i < operations.length; ++i) {
            var op = operations[i];
            var element, old;
            switch (op[0]) {
            case "a":
                element = build(op[2]);
                put(op[1], element, op[3]);
                if (element) appendRow(element);
                break;
            case "i":
                element = build(op[3]);
                put(op[1], element, op[4]);
                old = rows.get(op[2]);
                if (!element) break;
                if (old && old.parentNode) {
                    old.parentNode.insertBefore(element, old);
                    split(old.parentNode);
                } else {
                    appendRow(element);
                }
                break;
            case "r":
                element = build(op[3]);
                old = rows.get(op[2]);
                rows.delete(op[2]);
                heightOfRow.delete(op[2]);
                forget(old);
                put(op[1], element, op[4]);
                if (!element) break;
                if (old && old.parentNode) old.parentNode.replaceChild(element, old);
                else appendRow(element);
                break;
            case "u":
                old = rows.get(op[1]);
                if (!old || (sentHTML.has(old) ? sentHTML.get(old) : old.outerHTML) === op[2])
                    break;
                element = build(op[2]);
                if (!element) break;
                // The page sizes a rich message's frame: a new document starts at the height of
                // the one before.
                keepFrameHeights(old, element);
                forget(old);
                old.parentNode.replaceChild(element, old);
                put(op[1], element, op[3]);
                break;
            case "d":
                old = rows.get(op[1]);
                rows.delete(op[1]);
                heightOfRow.delete(op[1]);
                forget(old);
                if (old && old.parentNode) old.parentNode.removeChild(old);
                break;
            case "s":
                bScrolledToBottom = op[1];
                break;
            case "b":
                if (String(bScrolledToBottom) === "true") scrollWanted = true;
                break;
            }
        }
        observePutSlots();
        // The frames' heights heard since the last call, for the program to keep.
        var heard = heardHeights;
        heardHeights = [];
        return heard;
    };

    function rowOf(node) {
        var row = node.closest ? node.closest("[chatlogitem]") : null;
        return row ? Number(row.getAttribute("chatlogitem")) : 0;
    }

    document.addEventListener("click", function (event) {
        var target = event.target;
        var actor = target && target.closest ? target.closest("[data-action]") : null;
        if (!actor) return;
        event.preventDefault();
        if (!event.isTrusted || !bridge) return;
        var id = rowOf(actor);
        var tag = actor.tagName.toLowerCase();
        switch (actor.getAttribute("data-action")) {
        case "historyButtonClicked": bridge.historyButtonClicked(); break;
        case "previewImage": bridge.previewImage(id, tag); break;
        case "playVoiceMessage": bridge.playVoiceMessage(id, tag); break;
        case "handleAdClick": bridge.handleAdClick(id, tag); break;
        case "joinGroup": bridge.joinGroup(id, Number(actor.getAttribute("data-link"))); break;
        case "showWithheldMessage": bridge.showWithheldMessage(id); break;
        }
    }, true);

    // The last link the user clicked, for the program to confirm a link click against: the
    // engine reports a script's navigation as a link click as well.
    var linkClick = null;
    var kLinkClickMs = 3000;
    document.addEventListener("click", function (event) {
        var target = event.target;
        var link = event.isTrusted && target && target.closest ? target.closest("a[href]") : null;
        if (link) linkClick = { href: link.href, time: Date.now() };
    }, true);
    // What a rich message's frame tells: its height, or the link the user clicked in it (the
    // program opens a frame's link only when the engine reports the same click).
    window.addEventListener("message", function (event) {
        var slot = slotOfWindow(event.source);
        if (!slot) return;
        var data = event.data;
        if (typeof data === "number") {
            if (isFinite(data)) frameMeasured(slot, data);
        } else if (data && typeof data === "object" && typeof data.link === "string") {
            linkClick = { href: data.link, time: Date.now() };
        }
    });
    window.chatLogTakeLinkClick = function () {
        var click = linkClick;
        linkClick = null;
        return click && Date.now() - click.time < kLinkClickMs ? click.href : "";
    };

    // A picture or smiley that loads after its row was scrolled to grows the page below the
    // view: a log that follows new rows scrolls again.
    document.addEventListener("load", function (event) {
        var target = event.target;
        if (!target || target.tagName !== "IMG" || String(bScrolledToBottom) !== "true") return;
        beforeChanges();
        scrollWanted = true;
    }, true);

    // The tray sliding in shortens the view: the newest row stays in sight.
    window.addEventListener("resize", function () {
        if (String(bScrolledToBottom) !== "true") return;
        beforeChanges();
        scrollWanted = true;
    });

    document.addEventListener("load", function (event) {
        var target = event.target;
        if (!bridge || !target || target.tagName !== "IMG" ||
            target.getAttribute("data-onload") !== "imageHasLoaded") return;
        target.classList.remove("unloaded");
        bridge.imageHasLoaded(rowOf(target), "img");
    }, true);

    // A picture that cannot be loaded gives way to the text beside it (a location's
    // coordinates), never a broken-picture sign.
    document.addEventListener("error", function (event) {
        var target = event.target;
        if (!target || target.tagName !== "IMG" ||
            target.getAttribute("data-onload") !== "imageHasLoaded") return;
        target.classList.add("unloaded");
    }, true);

    // The engine reports a scroll a frame later, when rows may have come meanwhile: the report
    // of our own scroll is not the user moving, and the user's position counts against the
    // page as it was before the rows that still wait for their scroll.
    window.addEventListener("scroll", function () {
        var root = document.scrollingElement || document.documentElement;
        if (scrolledTo !== null && Math.abs(root.scrollTop - scrolledTo) < 1) return;
        scrolledTo = null;
        var height = root.scrollHeight;
        if (heightBefore >= 0 && heightBefore < height) height = heightBefore;
        bScrolledToBottom = root.scrollTop + root.clientHeight >= height - 8;
    });

    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.ChatLogView;
    });
})();

// The chat log page: the program runs this script in a script world of its own, where the
// bridge is; the page's document and the scripts of rich messages cannot reach it. Rows arrive from the program in batches (chatLogApply); clicks on the
// rows' links and pictures go back through the one bridge object, "ChatLogView".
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

    // A rich message's name, time and badges come in a hidden holder; they go into the
    // message's own first elements of the same classes, when it has them.
    function placeRichFields(element) {
        var holders = element.querySelectorAll(".richfields");
        for (var h = 0; h < holders.length; ++h) {
            var holder = holders[h];
            var bubble = holder.parentNode;
            ["nickname", "timestamp", "flags"].forEach(function (name) {
                var source = holder.querySelector("." + name);
                var targets = bubble.getElementsByClassName(name);
                for (var t = 0; t < targets.length; ++t) {
                    if (holder.contains(targets[t])) continue;
                    while (source && source.firstChild) targets[t].appendChild(source.firstChild);
                    break;
                }
            });
            bubble.removeChild(holder);
        }
    }

    function build(html) {
        var holder = document.createElement("template");
        holder.innerHTML = html;
        var element = holder.content.firstElementChild;
        if (element) {
            unwrapForms(element);
            placeRichFields(element);
        }
        return element;
    }

    function put(id, element) {
        if (element) {
            rows.set(id, element);
        }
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
                put(op[1], element);
                if (element) appendRow(element);
                break;
            case "i":
                element = build(op[3]);
                put(op[1], element);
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
                put(op[1], element);
                if (!element) break;
                if (old && old.parentNode) old.parentNode.replaceChild(element, old);
                else appendRow(element);
                break;
            case "u":
                old = rows.get(op[1]);
                if (!old || old.outerHTML === op[2]) break;
                element = build(op[2]);
                if (!element) break;
                old.parentNode.replaceChild(element, old);
                put(op[1], element);
                break;
            case "d":
                old = rows.get(op[1]);
                rows.delete(op[1]);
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
        return true;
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
        }
    }, true);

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

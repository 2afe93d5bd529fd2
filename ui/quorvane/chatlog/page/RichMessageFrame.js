// The document of one rich message, alone in a sandboxed frame of the chat log: the program
// puts the message's HTML into the body, its name, time and badges into the message's own
// elements of those classes, and runs its scripts one by one (scripts that add scripts get
// those run too). The frame reaches nothing but itself; it tells the log only its height.
"use strict";

function richFrame(html, fields) {
    var body = document.body;
    // Parsed where nothing is shown or loaded, bounded (PeerContentGuard.js), then shown.
    var holder = document.createElement("template");
    holder.innerHTML = html;
    boundPeerMarkup(holder.content, body);
    // In place of what the body held (this script among it).
    body.textContent = "";
    body.appendChild(holder.content);

    // Form elements give way to their content, so that nothing here can be submitted.
    var forms = body.getElementsByTagName("form");
    while (forms.length > 0) {
        var form = forms[0];
        while (form.firstChild) form.parentNode.insertBefore(form.firstChild, form);
        form.parentNode.removeChild(form);
    }

    ["nickname", "timestamp", "flags"].forEach(function (name) {
        var target = body.getElementsByClassName(name)[0];
        if (target) target.innerHTML = fields[name];
    });

    var scripts = body.getElementsByTagName("script");
    for (var i = 0; i < scripts.length; ++i) {
        try {
            (0, eval)(scripts[i].text);
        } catch (e) {
            // One failing script does not stop the others.
        }
    }

    var told = -1;
    function tellHeight() {
        var height = Math.ceil(document.documentElement.getBoundingClientRect().height);
        if (height === told) return;
        told = height;
        parent.postMessage({ richFrameHeight: height }, "*");
    }
    tellHeight();
    if (window.ResizeObserver) new ResizeObserver(tellHeight).observe(document.documentElement);
    window.addEventListener("load", tellHeight);
}

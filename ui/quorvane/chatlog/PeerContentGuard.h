#pragma once

#include <QString>

namespace chatlog {

// What a message pack's entry page (which keeps its scripts; rich messages run none, see
// RichMessageFrame.h) puts first in its head, ahead of anything of the peer's: its content policy
// and the guard script (page/PeerContentGuard.js), which takes away every road to a host that
// scripts have on their own, keeps the document from holding other documents, and bounds the
// markup's depth, size and costly effects, also for what scripts add later.

// The content policy: inline scripts and styles, our style sheet (and with `bundleScripts`
// our scripts), and pictures from data addresses and the service's web and media hosts;
// nothing else, no connection of any kind included.
[[nodiscard]] QString peerContentPolicy(bool bundleScripts);

// The policy (as a meta element) followed by the guard script, as markup for the head.
[[nodiscard]] QString peerContentGuardHead(bool bundleScripts);

} // namespace chatlog

/*
 * Fetches the user's pack list, opens a pack as a row of entries and sends the entry on show. The
 * two lists come through a cached web getter, and the id of a running request is kept so that a
 * newer one can replace it. Sending is a chain of callbacks: the entry's page is asked for
 * validation data, the tray closes, the page hands over its values, a pending message enters the
 * log and the reply completes it. The view is masked during each wait, so whatever ends a wait
 * must lift the mask. Callbacks hold weak handles, as they may outlive the controller.
 */
#include "ui/quorvane/media/MessagePackTrayController.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Events.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "support/json/DictionaryJSONReading.h"
#include "support/logging/VxLog.h"
#include "ui/common/AutoSignIn.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXAPIErrorAlert.h"
#include "ui/common/VXAPIJSONParser.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/common/VXQuery.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/chatlog/PeerContentGuard.h"
#include "ui/quorvane/media/MessagePackTiles.h"

#include "platform/web/BundleScheme.h"

#include <cmath>
#include <utility>

namespace media {

namespace {

// This script and the next run in the page of the visible entry: the first yields the text that
// validate() judges, the second the values that are sent along.
constexpr char kValidationScript[] = "MessagePack.GetValidationData();";
constexpr char kKeyValueScript[] = "MessagePack.GetKeyValuePairs();";
constexpr char kRichMessageType[] = "image/jpeghtml";
constexpr char kNotConnected[] = "You are not currently connected to this service.";
constexpr double kRemoveAlertDelay = 0.5;

// "Service/%p/GetMyHandle" of the service; null when the client knows no own contact yet
// (before the first sign-in).
Q::Contact* ownContactOf(ServiceHandle* service) {
    return service != nullptr ? api::MyContactOf(service) : nullptr;
}

std::uint64_t contactIdOf(Q::Contact* contact) {
    VX_CONTACTDATA record{};
    // The flags name the fields that are asked for; here it is the id alone.
    record.uFlags = VX_CONTACTDATA::kContactId;
    api::VX_GetContactInfo(contact, &record);
    return static_cast<std::uint64_t>(record.contactId);
}

QString withNumber(const char* key, long long number) {
    QString text = ui::LocalizedString(key);
    // Replaces the first "%i" as plain text instead of using the translation as a format string:
    // 30 gives "Please wait 30 seconds before trying again.", and a translation without the marker
    // is shown as it is.
    const qsizetype at = text.indexOf(QLatin1StringView("%i"));
    if (at >= 0) {
        text.replace(at, 2, QString::number(number));
    }
    return text;
}

QUrl apiURL(const std::vector<std::pair<QString, QString>>& query) {
    return QUrl(ui::VXQuery::stringByAddingQueryDictionary(ui::VXWebAPIURLString(), query));
}

} // namespace

MessagePackTrayController::MessagePackTrayController(MessagePackTrayHost& host,
                                                     MessagePackTrayView& view, CachedWebGet& web,
                                                     HistoryWriter writeHistory,
                                                     platform::TimerService* timers)
    : host_(host), view_(view), web_(web), writeHistory_(std::move(writeHistory)),
      timers_(timers != nullptr ? *timers : platform::timers()) {}

// A send under way is left to finish: its completion updates and releases the message without the
// controller.
MessagePackTrayController::~MessagePackTrayController() {
    timers_.cancel(sendButtonTimer_);
    timers_.cancel(removeAlertTimer_);
    cancelPackListRequest();
    cancelMessageListRequest();
}

// The address also serves as the key of the cached reply, so fetching and removing must both build
// it here; a difference in the query would leave the old list in the cache.
QUrl MessagePackTrayController::packListURL(std::uint64_t userId) {
    return apiURL({{QStringLiteral("action"), QStringLiteral("quorvane.message.pack.list")},
                   {QStringLiteral("user_id"), QString::number(userId)}});
}

// Static, so the cached list can be dropped while no tray exists. Without an own contact there is
// no user id to build the address from, and nothing is removed.
void MessagePackTrayController::removeCachedPackList(CachedWebGet& web) {
    ServiceHandle* const mine = api::VX_GetMyService();
    Q::Contact* const me = ownContactOf(mine);
    api::VX_ReleaseService(mine);
    if (me != nullptr) {
        web.removeCachedResponse(packListURL(contactIdOf(me)));
    }
}

QUrl MessagePackTrayController::messageListURL(std::int64_t packId) {
    return apiURL(
        {{QStringLiteral("action"), QStringLiteral("quorvane.message.pack.entry.list")},
         {QStringLiteral("message_pack_id"), QString::number(static_cast<std::int32_t>(packId))}});
}

// One arg() call fills all the markers in a single pass, so a "%1" within the entry's own content
// stays as it is. Chained calls would search the inserted content for markers too. The numbers
// follow the argument list and not the position in the page, which is why %6 can stand first.
QString MessagePackTrayController::entryPageHTML(const ui::VXMessagePackMessage& message) {
    // The guard goes first, before anything of the entry's can run.
    return QStringLiteral("<html><head>%6<link rel='stylesheet' type='text/css' href='%1' />"
                          "<script language='javascript' src='%2'></script>"
                          "<script language='javascript' src='%3'></script>"
                          "<script language='javascript' src='%4'></script></head>"
                          "<body class='mac'>%5</body></html>")
        .arg(web::bundleURL(QStringLiteral("chatlog/theme_messages.css")),
             web::bundleURL(QStringLiteral("web/messagepack/MessagePack.js")),
             web::bundleURL(QStringLiteral("web/messagepack/jquery-1.6.2.min.js")),
             web::bundleURL(QStringLiteral("web/messagepack/jquery-ui-1.8.16.custom.min.js")),
             message.content(), chatlog::peerContentGuardHead(true));
}

// ---- the pack list ----

void MessagePackTrayController::requestMessagePackListAndClearCache(bool clear) {
    view_.setMaskVisible(true, false);
    ServiceHandle* const mine = api::VX_GetMyService();
    Q::Contact* const me = ownContactOf(mine);
    api::VX_ReleaseService(mine);
    if (me == nullptr) {
        // Opened before the first sign-in: there is no user to list packs for.
        view_.showPage(MessagePackTrayView::kPackListPage);
        // Also lifts the mask set at the start, which would otherwise stay over the tray.
        showMessagePackError(ui::LocalizedString(kNotConnected));
        return;
    }
    const QUrl url = packListURL(contactIdOf(me));
    if (clear) {
        // With the stored reply gone, get() cannot answer from it. This is the way taken after a
        // purchase or a removal, when the stored list is out of date.
        web_.removeCachedResponse(url);
    }
    // A second request replaces the first, so that an older reply cannot fill the list after a
    // newer one.
    cancelPackListRequest();
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    packListRequest_ = web_.get(url, kSecondsToCache, [self](const CachedWebReply& reply) {
        if (MessagePackTrayController* const tray = self.get()) {
            // The request is over. Its id is cleared before the handlers run, so that a request
            // started from one of them would keep its own id.
            tray->packListRequest_ = 0;
            if (reply.ok) {
                tray->onMessagePackListResponse(reply);
            } else {
                tray->onRequestFailed(reply);
            }
        }
    });
}

void MessagePackTrayController::onMessagePackListResponse(const CachedWebReply& reply) {
    VX_LOG(logging::kLogInfo, "%s Responded from cache: %s", __func__,
           reply.fromCache ? "Yes" : "No");
    view_.showPage(MessagePackTrayView::kPackListPage);
    const std::optional<json::JSONValue> root =
        json::dictionaryWithJSONString(reply.body.toStdString(), nullptr);
    // An unreadable reply shows the error but leaves the packs already listed in place.
    if (!root.has_value()) {
        showMessagePackError(ui::LocalizedString("Invalid Response"));
        return;
    }
    // A reply without a pack list is treated like an empty one: both end in the error text taken
    // from the same JSON.
    std::vector<std::shared_ptr<ui::VXMessagePack>> packs =
        ui::VXAPIJSONParser::messagePacks(*root, true)
            .value_or(std::vector<std::shared_ptr<ui::VXMessagePack>>{});
    if (!packs.empty()) {
        view_.hideError();
    } else {
        showMessagePackError(ui::VXAPIErrorAlert::stringForJSONError(*root));
    }
    messagePacks_.clear();
    // The store tile goes in first even when no packs came, so the store stays within reach beside
    // the error. Three packs make four tiles, with the real ones at 1 to 3.
    messagePacks_.push_back(VXGetMoreMessagePacksItem::item());
    messagePacks_.insert(messagePacks_.end(), packs.begin(), packs.end());
    view_.setPacks(messagePacks_);
    view_.setMaskVisible(false, true);
}

// Serves the pack list and the entry list alike. The error appears in the tray itself, not in an
// alert, and showing it lifts the mask that either request put up.
void MessagePackTrayController::onRequestFailed(const CachedWebReply& reply) {
    if (reply.errorCode == 1) {
        showMessagePackError(ui::LocalizedString("Connection Failure"));
    } else if (reply.errorCode == 2) {
        showMessagePackError(ui::LocalizedString("Request Timed Out"));
    } else {
        showMessagePackError(reply.errorText);
    }
}

void MessagePackTrayController::showMessagePackError(const QString& text) {
    view_.showError(text);
    view_.setMaskVisible(false, true);
}

void MessagePackTrayController::cancelPackListRequest() {
    // The id is taken out before the call, so repeated cancels hand the same id over once.
    web_.cancel(std::exchange(packListRequest_, 0));
}

void MessagePackTrayController::cancelMessageListRequest() {
    web_.cancel(std::exchange(messageListRequest_, 0));
}

// ---- choosing a pack ----

void MessagePackTrayController::messagePackChosen(const std::shared_ptr<ui::VXMessagePack>& pack) {
    if (pack == nullptr) {
        return;
    }
    // Asked before anything else: the store tile is a pseudo-pack, for which there are no entries
    // to request.
    if (VXGetMoreMessagePacksItem::isItem(*pack)) {
        openStoreShowingMessagePack(nullptr);
        return;
    }
    if (!pack->isExpired()) {
        requestMessagesForPack(*pack);
        return;
    }
    // Kept in a member, because the question about removal comes two steps later, after a sheet
    // and a timer. Choosing another expired pack in the meantime replaces it.
    expiredPack_ = pack;
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    host_.alerts().present(
        ui::Alert{ui::LocalizedString("Expired"),
                  ui::LocalizedString("This Pack has expired, do you want to renew it from the "
                                      "Store?"),
                  {ui::LocalizedString("Yes"), ui::LocalizedString("No")},
                  host_.sheetWindow()},
        [self](int button) {
            MessagePackTrayController* const tray = self.get();
            if (tray == nullptr) {
                return;
            }
            // Buttons count from 0 in the order they were listed, so 0 is Yes. Any other answer
            // leads on to the question about removal.
            if (button == 0) {
                tray->openStoreShowingMessagePack(tray->expiredPack_);
                return;
            }
            // The second sheet follows once the first has gone.
            tray->timers_.cancel(tray->removeAlertTimer_);
            // The 0.5 s become 500 ms. The timer is cancelled just above, so that two quick
            // refusals lead to one question.
            tray->removeAlertTimer_ = tray->timers_.start(
                static_cast<std::uint32_t>(std::lround(kRemoveAlertDelay * 1000.0)), [self] {
                    if (MessagePackTrayController* const later = self.get()) {
                        // Empties the slot before asking, so that no spent id is left in it for a
                        // later choice or the destructor to cancel.
                        later->timers_.cancel(std::exchange(later->removeAlertTimer_, 0));
                        later->askToRemoveExpiredPack();
                    }
                });
        });
}

void MessagePackTrayController::askToRemoveExpiredPack() {
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    host_.alerts().present(
        ui::Alert{ui::LocalizedString("Remove from Tray?"),
                  ui::LocalizedString("Do you want to remove this Pack from the Tray?"),
                  {ui::LocalizedString("Yes"), ui::LocalizedString("No")},
                  host_.sheetWindow()},
        [self](int button) {
            MessagePackTrayController* const tray = self.get();
            // cancelExpiredPack() uses the pack without a test of its own, so the null test has to
            // be made here. It matters when the question is on screen twice: the first Yes takes
            // the pack out, and the second finds nothing to cancel.
            if (tray != nullptr && button == 0 && tray->expiredPack_ != nullptr) {
                tray->cancelExpiredPack();
            }
        });
}

void MessagePackTrayController::cancelExpiredPack() {
    // Answering again before the reply must not cancel the pack twice.
    const std::shared_ptr<ui::VXMessagePack> pack = std::exchange(expiredPack_, nullptr);
    api::MessagePackCancelArgs args;
    args.packId = pack->packID();
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    args.completion = [self](const api::MessagePackCancelResult& result) {
        MessagePackTrayController* const tray = self.get();
        if (tray == nullptr) {
            return;
        }
        if (result.succeeded) {
            // The stored list still contains the pack just removed, so it has to be cleared before
            // fetching.
            tray->requestMessagePackListAndClearCache(true);
        } else {
            tray->alert(
                ui::LocalizedString("Error"),
                withNumber("The Pack could not be removed from the tray. (%i)", result.errorCode));
        }
    };
    // 0 means that the command was refused and no completion follows, so the failure is reported
    // here. The -1 stands where a code from the service would be, and the text ends in "(-1)".
    if (api::call<api::commands::MessagePackCancel>(args) == 0) {
        alert(ui::LocalizedString("Error"),
              withNumber("The Pack could not be removed from the tray. (%i)", -1));
    }
}

void MessagePackTrayController::openStoreShowingMessagePack(
    const std::shared_ptr<ui::VXMessagePack>& /*pack*/) {
    host_.openURL(ui::VXString::stringWithAutoSignIn(QStringLiteral("/store")));
}

// ---- the entries of a pack ----

void MessagePackTrayController::requestMessagesForPack(const ui::VXMessagePack& pack) {
    view_.setMaskVisible(true, false);
    // Choosing a second pack before the first has answered drops the first request, so the pack
    // chosen last is the one that opens.
    cancelMessageListRequest();
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    messageListRequest_ = web_.get(messageListURL(pack.packID()), kSecondsToCache,
                                   [self](const CachedWebReply& reply) {
                                       if (MessagePackTrayController* const tray = self.get()) {
                                           tray->messageListRequest_ = 0;
                                           if (reply.ok) {
                                               tray->onMessageListResponse(reply);
                                           } else {
                                               tray->onRequestFailed(reply);
                                           }
                                       }
                                   });
}

// Tells four replies apart. Unreadable JSON shows an error in the tray, and JSON without a content
// list raises the API's own alert; both go back to the pack list. A pack with an empty list is not
// an error: it gets a notice, and the pack list follows when that is answered. Entries open the
// entries page.
void MessagePackTrayController::onMessageListResponse(const CachedWebReply& reply) {
    VX_LOG(logging::kLogInfo, "%s Responded from cache: %s", __func__,
           reply.fromCache ? "Yes" : "No");
    const std::optional<json::JSONValue> root =
        json::dictionaryWithJSONString(reply.body.toStdString(), nullptr);
    if (!root.has_value()) {
        view_.showError(ui::LocalizedString("Invalid Response"));
        showMessagePackList();
    } else if (const auto entries = ui::VXAPIJSONParser::messagePackContents(*root);
               !entries.has_value()) {
        ui::VXAPIErrorAlert::handleJSONError(host_.alerts(), *root, host_.sheetWindow());
        showMessagePackList();
    } else if (entries->empty()) {
        const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
        host_.alerts().present(ui::Alert{ui::LocalizedString("No Messages"),
                                         ui::LocalizedString("There are no messages in this pack."),
                                         {ui::LocalizedString("OK")},
                                         host_.sheetWindow()},
                               [self](int /*button*/) {
                                   if (MessagePackTrayController* const tray = self.get()) {
                                       tray->showMessagePackList();
                                   }
                               });
    } else {
        // The entries are handed over before the page is shown, so that the page does not come up
        // with those of the pack opened before.
        setMessages(*entries);
        view_.showPage(MessagePackTrayView::kEntriesPage);
        // The composer stays disabled for as long as the entries are on show; navigateBack() and
        // sendValidatedMessage() enable it again.
        host_.setComposerBarEnabled(false);
    }
    // Reached by all the branches above, so the mask is lifted even while an alert is still open.
    view_.setMaskVisible(false, true);
}

void MessagePackTrayController::setMessages(const std::vector<ui::VXMessagePackMessage>& messages) {
    messages_ = messages;
    // The index belongs to the list just replaced and must go back to 0 before the selector is
    // worked out from it.
    currentMessageIndex_ = 0;
    view_.setMessages(messages_);
    updateMessageSelector();
}

void MessagePackTrayController::updateMessageSelector() {
    const auto count = static_cast<int>(messages_.size());
    // A single entry needs no arrows, so the selector is hidden. With three entries, index 0
    // allows just the next, index 1 both and index 2 just the previous.
    if (count == 1) {
        view_.setSelector(false, false, false);
        return;
    }
    view_.setSelector(true, currentMessageIndex_ > 0, currentMessageIndex_ + 1 < count);
}

void MessagePackTrayController::nextMessage() {
    // Stops at the last entry instead of wrapping round: with three entries, index 2 gives 3 >= 3
    // and nothing moves. Together with the check in previousMessage() this keeps the index within
    // the list.
    if (currentMessageIndex_ + 1 >= static_cast<int>(messages_.size())) {
        return;
    }
    ++currentMessageIndex_;
    view_.scrollToMessage(currentMessageIndex_);
    updateMessageSelector();
}

void MessagePackTrayController::previousMessage() {
    if (currentMessageIndex_ <= 0) {
        return;
    }
    --currentMessageIndex_;
    view_.scrollToMessage(currentMessageIndex_);
    updateMessageSelector();
}

void MessagePackTrayController::segmentSelected(int segment) {
    // Segment 0 goes back and 1 goes forward; other values are ignored.
    if (segment == 0) {
        previousMessage();
    } else if (segment == 1) {
        nextMessage();
    }
}

void MessagePackTrayController::navigateBack() {
    // On the pack list there is no page to go back to, and the composer is left as it is.
    if (view_.currentPage() >= MessagePackTrayView::kEntriesPage) {
        view_.showPage(view_.currentPage() - 1);
        host_.setComposerBarEnabled(true);
    }
}

// ---- sending an entry ----

void MessagePackTrayController::sendCurrentMessage() {
    // Before a pack has been opened the list is empty while the index is already 0, so the upper
    // bound is what stops the access.
    if (currentMessageIndex_ >= 0 && currentMessageIndex_ < static_cast<int>(messages_.size())) {
        sendMessagePackMessage(messages_[static_cast<std::size_t>(currentMessageIndex_)]);
    }
}

void MessagePackTrayController::sendMessagePackMessage(const ui::VXMessagePackMessage& message) {
    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(host_.service(), &account);
    if (host_.service() == nullptr || account.nOnlineStatus == 0 || account.nOnlineStatus == 101) {
        alert(ui::LocalizedString("Error"), ui::LocalizedString(kNotConnected));
        return;
    }
    view_.setMaskVisible(true, false);
    // Copied out now, because the page answers later, when the entry list that the message belongs
    // to may have been replaced.
    const auto entryId = static_cast<std::int32_t>(message.entryID());
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    view_.evaluateInVisibleEntry(
        QString::fromLatin1(kValidationScript), [self, entryId](const QString& data) {
            MessagePackTrayController* const tray = self.get();
            if (tray == nullptr) {
                return;
            }
            // When the data is rejected, the tray stays open on the entry with the mask lifted, so
            // the user can correct the input and send again.
            if (!ui::VXMessagePackMessage::validate(data)) {
                tray->view_.setMaskVisible(false, true);
                tray->alert(ui::LocalizedString("Error"),
                            ui::LocalizedString("You must provide a valid message."));
                return;
            }
            tray->sendValidatedMessage(entryId);
        });
}

void MessagePackTrayController::sendValidatedMessage(std::int32_t entryId) {
    // The tray closes on the pack list, the composer usable again.
    host_.toggleMessagePacks();
    // Sending leaves the entries page, so the tray shows the pack list when it is next opened.
    showMessagePackList();
    host_.setComposerBarEnabled(true);
    if (ownContactOf(host_.service()) == nullptr) {
        // Nothing goes, so nothing may keep the tray busy.
        view_.setMaskVisible(false, true);
        alert(ui::LocalizedString("Error"), ui::LocalizedString(kNotConnected));
        return;
    }
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    // The tray is already closing on the pack list, so the view must keep the entry's page able to
    // run this script until the values have come back. The mask stays up in the meantime and is
    // lifted by sendCompleted().
    view_.evaluateInVisibleEntry(QString::fromLatin1(kKeyValueScript),
                                 [self, entryId](const QString& values) {
                                     if (MessagePackTrayController* const tray = self.get()) {
                                         tray->sendWithValues(entryId, values);
                                     }
                                 });
}

void MessagePackTrayController::sendWithValues(std::int32_t entryId, const QString& values) {
    // An entry that yields no values is sent with "{}", an empty JSON object, instead of an empty
    // text.
    const QString encoded =
        ui::VXString::URLencode(values.isEmpty() ? QStringLiteral("{}") : values);

    // The log shows the message as pending (no payload yet) until the reply brings its HTML.
    VX_MESSAGEDATA record{};
    // The flags say which fields of the record are filled in. kComplete is among them although the
    // value is false: it marks the message as unfinished on purpose, not as silent on the matter.
    record.uFlags =
        VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kComplete;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.szType = kRichMessageType;
    record.isComplete = false;
    // The reference made here is released once, either at the end of the completion or in the
    // branch for a refused call. A new way out of this method has to keep to that.
    Q::Message* const pending = api::VX_CreateMessage(&record);
    host_.showOutgoingRichMessage(pending);

    api::MessagePackSendArgs args;
    args.entryId = entryId;
    args.target = host_.target();
    args.pendingMessage = pending;
    args.content = encoded.toStdString();
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    // The history writer goes with the request: a reply after the window has gone still
    // completes the message and writes it.
    args.completion = [self,
                       writeHistory = writeHistory_](const api::MessagePackSendResult& result) {
        auto* const message = static_cast<Q::Message*>(result.pendingMessage);
        VX_MESSAGEDATA update{};
        if (result.succeeded) {
            update.uFlags =
                VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kTotalSize | VX_MESSAGEDATA::kComplete;
            update.pData = result.messageHtml.data();
            // The payload arrives in one piece, so the size of this part and the total are equal:
            // HTML of 1200 bytes sets both to 1200.
            update.cbData = result.messageHtml.size();
            update.in_cbTotalSize = result.messageHtml.size();
            update.isComplete = true;
        } else {
            // A failure sets no data and no completion, just the failed mark, so the log entry
            // remains as a message that was not sent.
            update.uFlags = VX_MESSAGEDATA::kFailed;
            update.isFailed = true;
        }
        // Comes before everything that reads the message: the scrolling, the history writer and
        // the event below are to find it with its HTML.
        api::VX_UpdateMessage(message, &update);
        MessagePackTrayController* const tray = self.get();
        if (result.succeeded) {
            if (tray != nullptr) {
                tray->host_.scrollLogToBottom();
            }
            // The writer is optional, and it runs before the event is emitted, so receivers of the
            // event find the history already written.
            if (writeHistory) {
                writeHistory(message);
            }
            api::emitEvent<api::events::MessagesNewRichMessage>(message);
        }
        // Looked up through the weak handle: with the window gone there is no mask to lift and no
        // alert to show, while the message above has been dealt with all the same.
        if (tray != nullptr) {
            tray->sendCompleted(result.succeeded, result.throttled, result.timeToWait,
                                result.errorCode, QString::fromStdString(result.errorMessage));
        }
        // Released last, because the history writer and the event were still using the message.
        api::VX_ReleaseMessage(message);
    };
    if (api::call<api::commands::MessagePackSend>(args) == 0) {
        // Refused outright: the completion never runs.
        VX_MESSAGEDATA failed{};
        failed.uFlags = VX_MESSAGEDATA::kFailed;
        failed.isFailed = true;
        api::VX_UpdateMessage(pending, &failed);
        api::VX_ReleaseMessage(pending);
        // Code 0 and an empty text carry no details; unless code 0 has a localized text, the alert
        // shows the general one.
        sendCompleted(false, false, 0, 0, {});
    }
}

void MessagePackTrayController::sendCompleted(bool succeeded, bool throttled, int timeToWait,
                                              std::int32_t errorCode, const QString& errorMessage) {
    // Lifted for success and failure alike, before an alert can appear.
    view_.setMaskVisible(false, true);
    if (succeeded) {
        return;
    }
    // Tested before the error code, as being throttled calls for waiting and not for an error
    // text. A wait of 30 shows "Please wait 30 seconds before trying again." and blocks the send
    // button for that time.
    if (throttled) {
        alert(ui::LocalizedString("Throttled"),
              withNumber("Please wait %i seconds before trying again.", timeToWait));
        disableSendButtonForSeconds(timeToWait);
        return;
    }
    QString text = ui::VXMessagePack::localizedMessageForErrorCode(errorCode);
    // Looks for a text in three steps: the localized one for the code, the service's own, the
    // general one. Only a null text lets the service's message in; a localized text that is empty
    // but not null goes straight to the general one.
    if (text.isNull()) {
        text = errorMessage;
    }
    if (text.isEmpty()) {
        text = ui::LocalizedString("An unexpected error has occured");
    }
    alert(ui::LocalizedString("Error"), text);
}

void MessagePackTrayController::disableSendButtonForSeconds(int seconds) {
    view_.setSendButtonEnabled(false);
    // A new wait replaces the one running, so the button comes back when the latest wait is over
    // and not when the first one ends.
    timers_.cancel(sendButtonTimer_);
    const fwk::WeakHandle<MessagePackTrayController> self = anchor_.handle();
    sendButtonTimer_ =
        timers_.start(static_cast<std::uint32_t>(std::max(seconds, 0)) * 1000U, [self] {
            if (MessagePackTrayController* const tray = self.get()) {
                tray->timers_.cancel(std::exchange(tray->sendButtonTimer_, 0));
                tray->view_.setSendButtonEnabled(true);
            }
        });
}

void MessagePackTrayController::alert(const QString& title, const QString& text) {
    // Purely informative: nothing waits for the answer, so the callback is empty and no weak
    // handle is needed.
    host_.alerts().present(ui::Alert{title, text, {ui::LocalizedString("OK")}, host_.sheetWindow()},
                           [](int /*button*/) {});
}

} // namespace media

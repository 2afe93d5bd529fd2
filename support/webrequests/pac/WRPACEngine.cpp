/*
 * Runs a proxy script for one URL in a fresh JavaScript engine and returns its text. The order of
 * the steps matters: the native helper goes in first, then the watchdog starts, the prelude
 * defines the standard functions on top of the helper, the caller's memory bound is set, and only
 * then does the script run and its FindProxyForURL get called. A failure at any of the checked
 * steps gives no answer. The watchdog works from a second thread and ends before the engine does.
 */
#include "support/webrequests/pac/WRPACEngine.h"

#include "support/webrequests/pac/WRPACHelpers.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <arpa/inet.h>
#include <condition_variable>
#include <ifaddrs.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <thread>

namespace webrequests {
namespace {

// A script gets this long before it is stopped; a script that never ends must not hold the
// request thread.
constexpr auto kScriptTimeLimit = std::chrono::seconds(WRPACEngine::kTimeLimitSeconds);

// The helper functions that PAC scripts call, on top of the two the engine gets from C++.
const char* const kPrelude = R"JS(
function dnsResolve(host) { var a = __pac.dnsResolve(String(host)); return a === "" ? null : a; }
function myIpAddress() { return __pac.myIpAddress(); }
function isResolvable(host) { return dnsResolve(host) !== null; }
function isPlainHostName(host) { return String(host).indexOf(".") < 0; }
function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase(); domain = String(domain).toLowerCase();
  return host.length >= domain.length && host.substring(host.length - domain.length) == domain;
}
function localHostOrDomainIs(host, hostdom) {
  host = String(host).toLowerCase(); hostdom = String(hostdom).toLowerCase();
  if (host == hostdom) return true;
  return host.indexOf(".") < 0 && hostdom.substring(0, host.length + 1) == host + ".";
}
function dnsDomainLevels(host) { return String(host).split(".").length - 1; }
function convert_addr(ip) {
  var p = String(ip).split(".");
  if (p.length != 4) return null;
  var n = 0;
  for (var i = 0; i < 4; i++) {
    if (!/^\d{1,3}$/.test(p[i])) return null;
    var v = parseInt(p[i], 10);
    if (v > 255) return null;
    n = n * 256 + v;
  }
  return n;
}
function isInNet(host, pattern, mask) {
  var ip = /^\d+\.\d+\.\d+\.\d+$/.test(String(host)) ? String(host) : dnsResolve(host);
  if (ip === null) return false;
  var h = convert_addr(ip), p = convert_addr(pattern), m = convert_addr(mask);
  if (h === null || p === null || m === null) return false;
  return ((h & m) >>> 0) == ((p & m) >>> 0);
}
function shExpMatch(str, pattern) {
  var re = String(pattern).replace(/[.+^${}()|[\]\\]/g, "\\$&").replace(/\*/g, ".*").replace(/\?/g, ".");
  return new RegExp("^" + re + "$").test(String(str));
}
var __days = ["SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"];
var __months = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"];
function __args(a) {
  a = Array.prototype.slice.call(a);
  var gmt = a.length > 0 && String(a[a.length - 1]).toUpperCase() == "GMT";
  if (gmt) a.pop();
  return { list: a, gmt: gmt, now: new Date() };
}
function __within(value, start, end) {
  return start <= end ? (value >= start && value <= end) : (value >= start || value <= end);
}
function weekdayRange() {
  var x = __args(arguments);
  var day = x.gmt ? x.now.getUTCDay() : x.now.getDay();
  var s = __days.indexOf(String(x.list[0]).toUpperCase());
  if (s < 0) return false;
  if (x.list.length < 2) return day == s;
  var e = __days.indexOf(String(x.list[1]).toUpperCase());
  return e >= 0 && __within(day, s, e);
}
function timeRange() {
  var x = __args(arguments), a = x.list.map(function (v) { return parseInt(v, 10); });
  var n = x.now;
  var cur = (x.gmt ? n.getUTCHours() : n.getHours()) * 3600 +
            (x.gmt ? n.getUTCMinutes() : n.getMinutes()) * 60 +
            (x.gmt ? n.getUTCSeconds() : n.getSeconds());
  if (a.length == 1) return Math.floor(cur / 3600) == a[0];
  if (a.length == 2) return __within(cur, a[0] * 3600, a[1] * 3600 - 1);
  if (a.length == 4) return __within(cur, a[0] * 3600 + a[1] * 60, a[2] * 3600 + a[3] * 60);
  if (a.length == 6)
    return __within(cur, a[0] * 3600 + a[1] * 60 + a[2], a[3] * 3600 + a[4] * 60 + a[5]);
  return false;
}
function dateRange() {
  var x = __args(arguments), n = x.now;
  var cur = { y: x.gmt ? n.getUTCFullYear() : n.getFullYear(),
              m: x.gmt ? n.getUTCMonth() : n.getMonth(),
              d: x.gmt ? n.getUTCDate() : n.getDate() };
  var parts = [];
  for (var i = 0; i < x.list.length; i++) {
    var v = x.list[i], m = __months.indexOf(String(v).toUpperCase());
    if (m >= 0) { parts.push({ f: "m", v: m }); continue; }
    var num = parseInt(v, 10);
    if (isNaN(num)) return false;
    parts.push(num > 31 ? { f: "y", v: num } : { f: "d", v: num });
  }
  if (parts.length == 0 || (parts.length > 1 && parts.length % 2)) return false;
  var half = parts.length == 1 ? 1 : parts.length / 2;
  var first = parts.slice(0, half), second = parts.length == 1 ? first : parts.slice(half);
  var fields = ["y", "m", "d"].filter(function (f) {
    return first.some(function (p) { return p.f == f; });
  });
  function key(ps) {
    var k = 0;
    fields.forEach(function (f) {
      var found = ps.filter(function (p) { return p.f == f; })[0];
      k = k * 10000 + (found ? found.v : cur[f]);
    });
    return k;
  }
  var now = key([{ f: "y", v: cur.y }, { f: "m", v: cur.m }, { f: "d", v: cur.d }]);
  return __within(now, key(first), key(second));
}
)JS";

// Interrupts the engine when the time limit passes before the script ends.
class Watchdog final {
public:
    // The thread starts inside the constructor and uses the mutex, the condition and the flag at
    // once. The engine is held by reference and must outlive this object.
    explicit Watchdog(QJSEngine& engine)
        : thread_([this, &engine] {
              try {
                  std::unique_lock lock(mutex_);
                  // wait_for returns the value of finished_, so false means that the limit passed
                  // with the script still running. The flag is tested before sleeping, so a script
                  // that ends before this thread gets here is not missed, and a spurious wake does
                  // not count as the end. Qt allows setInterrupted from another thread.
                  if (!done_.wait_for(lock, kScriptTimeLimit, [this] { return finished_; })) {
                      engine.setInterrupted(true);
                  }
              } catch (...) {
                  // A watchdog that cannot wait stops the script rather than the process.
                  engine.setInterrupted(true);
              }
          }) {}
    // Setting the flag and waking the thread ends the wait early, so a quick script does not cost
    // the full limit. The join guarantees that the thread no longer touches the engine once this
    // returns.
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    // The thread's lambda holds this object's address, so a copy could not take it over.
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Members are built in the order of their declaration, so the thread must stay last: declared
    // earlier, it could use the mutex or the flag before they exist.
    std::thread thread_;
};

} // namespace

// The call blocks until the system resolver answers. An empty result is what the prelude's
// dnsResolve turns into JavaScript's null, which isResolvable and isInNet then test for.
QString WRPACHelpers::dnsResolve(const QString& host) const {
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid, and it suits the
    // prelude's convert_addr, which accepts four decimal parts only.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    // The result is a linked list. Its first entry is used, and the text is copied out before the
    // whole list is freed.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return QString::fromLatin1(text);
}

// Takes the first match in the order in which the system lists its interfaces. The loopback
// address set at the start remains when the list cannot be read or holds no other IPv4 address.
QString WRPACHelpers::myIpAddress() const {
    ifaddrs* interfaces = nullptr;
    QString chosen = QStringLiteral("127.0.0.1");
    if (::getifaddrs(&interfaces) != 0) {
        return chosen;
    }
    for (ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        // getifaddrs lists an interface once per address family, and an entry may have no address
        // at all, so both tests come before the cast.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        chosen = QString::fromLatin1(text);
        break;
    }
    ::freeifaddrs(interfaces);
    return chosen;
}

std::optional<std::string> WRPACEngine::evaluate(const std::string& script, const QUrl& url,
                                                 const std::function<void()>& boundMemory) {
    // The script engine needs the application object; without one no script runs.
    if (QCoreApplication::instance() == nullptr) {
        return std::nullopt;
    }
    QJSEngine engine;
    // The helper lives on the stack and serves the script for this call only, so the engine gets
    // it by address and must not own it.
    WRPACHelpers helpers;
    engine.globalObject().setProperty(QStringLiteral("__pac"), engine.newQObject(&helpers));
    // The engine must not delete the helper it did not make.
    QJSEngine::setObjectOwnership(&helpers, QJSEngine::CppOwnership);
    // Declared after the engine and so destroyed before it, on each way out of this function. Its
    // one time limit covers the prelude, the memory callback, the script and the call of
    // FindProxyForURL together. Once interrupted, the engine answers each further evaluation with
    // an error, so a timeout in any step ends as no answer.
    const Watchdog watchdog(engine);
    // The prelude shares the global object with the script, so a script that defines a function of
    // the same name replaces the one from here.
    if (engine.evaluate(QString::fromUtf8(kPrelude)).isError()) {
        return std::nullopt;
    }
    // Placed after the prelude so that a limit measured from present use, as the helper process
    // sets it, does not charge the engine's own memory to the script.
    if (boundMemory) {
        boundMemory();
    }
    // This runs the script's top level, which defines FindProxyForURL but does not call it. The
    // text is read as UTF-8.
    if (engine.evaluate(QString::fromStdString(script)).isError()) {
        return std::nullopt;
    }
    // Called from script, so that a thrown value is told apart from an answer.
    engine.globalObject().setProperty(QStringLiteral("__url"),
                                      QJSValue(url.toString(QUrl::FullyEncoded)));
    engine.globalObject().setProperty(QStringLiteral("__host"), QJSValue(url.host()));
    // isError is true for Error objects only, so a script that does throw "DIRECT" would look like
    // one that returned "DIRECT". The wrapper turns a normal return into [true, value] and a throw
    // or a missing function into [false]. The URL and host go in as globals rather than pasted
    // into the source, so quotes in them need no escaping.
    const QJSValue outcome = engine.evaluate(QStringLiteral(
        "(function () { if (typeof FindProxyForURL != 'function') return [false];"
        " try { return [true, FindProxyForURL(__url, __host)]; } catch (e) { return [false]; }"
        " })()"));
    if (outcome.isError() || !outcome.property(0).toBool()) {
        return std::nullopt;
    }
    const QJSValue result = outcome.property(1);
    // Only a real string counts. Converting first would turn null or undefined into the texts
    // "null" and "undefined" and pass them on as proxies.
    if (!result.isString()) {
        return std::nullopt;
    }
    std::string text = result.toString().toStdString();
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace webrequests

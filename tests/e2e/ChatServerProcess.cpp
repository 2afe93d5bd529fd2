/*
 * Runs a Python server script as a child process and talks to it in single lines. The constructors
 * read the port lines first, so that the next line read belongs to the first command. Packet bytes
 * pass through escape and unescape, because a raw newline inside a packet would end the line
 * early.
 */
#include "tests/e2e/ChatServerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifndef QV_CHAT_SERVER_SCRIPT
#error "QV_CHAT_SERVER_SCRIPT names tests/server/chatserver.py"
#endif

namespace connectiontest {

ChatServerProcess::ChatServerProcess() : process_("python3", QV_CHAT_SERVER_SCRIPT) {
    if (process_.running()) {
        // atoi gives 0 for an empty or non-numeric line, and started() takes 0 to mean that no
        // server came up.
        port_ = std::atoi(process_.readLine(std::chrono::seconds(20)).c_str());
    }
}

ChatServerProcess::ChatServerProcess(const std::string& script)
    : process_("python3", script.c_str()) {
    if (process_.running()) {
        port_ = std::atoi(process_.readLine(std::chrono::seconds(20)).c_str());
        // The control channel's replies follow the web API's port line.
        webPort_ = std::atoi(process_.readLine(std::chrono::seconds(20)).c_str());
    }
}

ChatServerProcess::~ChatServerProcess() {
    // The servers read each request of the client as the service would and refuse what it
    // would read differently: any such request fails the test that sent it.
    if (started()) {
        // No lock is taken here, so threads that call command() must be finished before
        // destruction.
        const std::string refused = process_.command("REFUSED");
        if (refused.rfind("OK ", 0) == 0 && refused.size() > 3) {
            ADD_FAILURE() << "The test servers refused requests of the client:\n"
                          << unescape(std::string_view(refused).substr(3));
        }
    }
}

std::string ChatServerProcess::command(std::string_view line) {
    const std::lock_guard<std::mutex> hold(channel_);
    return process_.command(line);
}

std::string ChatServerProcess::escape(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            // The unsigned copy matters where char is signed: 0xe9 would otherwise be negative.
            // Byte 0x03 becomes the four characters \x03, which with the terminator fill hex
            // exactly.
            if (byte < 0x20 || byte >= 0x7f) {
                char hex[5] = {};
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                text += hex;
            } else {
                text += c;
            }
        }
    }
    return text;
}

std::string ChatServerProcess::unescape(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n') {
            bytes += '\n';
        } else if (next == 'r') {
            bytes += '\r';
        } else if (next == 't') {
            bytes += '\t';
        } else if (next == 'x' && i + 2 < text.size()) {
            // For \x41, i stands on the x and moves to the last digit, and the loop then steps
            // past it. A cut-off \x4 fails the length check and yields x4.
            bytes += static_cast<char>(
                std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            bytes += next;
        }
    }
    return bytes;
}

} // namespace connectiontest

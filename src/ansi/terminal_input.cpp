#include "ansi/terminal_input.hpp"

#include <utility>

namespace vx::ansi {
namespace {

// The longest report there is: ESC [, five digits, ;, five digits, R.
constexpr std::size_t MaxReport = 14;

}  // namespace

void TerminalInput::feed(std::string_view bytes, Millis now) {
    if (bytes.empty()) return;
    lastByte_ = now;
    if (holding_) {
        holdReports(bytes);
        return;
    }
    if (!cutPrefix_.empty()) {
        const std::optional<std::string> rest = afterCutRest(bytes, now);
        if (rest) decoder_.feed(*rest, now);
    } else {
        decoder_.feed(bytes, now);
    }
    if (decoder_.waiting().empty()) cutReport_ = false;
    sort();
}

void TerminalInput::holdReports(std::string_view bytes) {
    heldTail_ += bytes;
    std::size_t pos = 0;
    while (pos < heldTail_.size()) {
        const std::string_view in = std::string_view(heldTail_).substr(pos);
        if (owed_ > 0) {
            const ReportScan scan = scanReport(in);
            if (scan.needMore) break;
            if (scan.length > 0) {
                reports_.push_back(scan.report);
                --owed_;
                pos += scan.length;
                continue;
            }
        }
        // No report: kept as it came, one byte at a time, since a report may
        // start at any ESC after it.
        held_ += in[0];
        ++pos;
    }
    heldTail_.erase(0, pos);
}

std::optional<std::string> TerminalInput::afterCutRest(std::string_view bytes, Millis now) {
    cutRest_ += bytes;
    const ReportScan scan = scanReport(cutPrefix_ + cutRest_.substr(0, MaxReport));
    if (scan.needMore) {
        cutRestSince_ = now;
        return std::nullopt;
    }
    std::size_t length = 0;
    if (scan.length > 0) {
        length = scan.length - cutPrefix_.size();
        --owed_;  // late: dropped, as late reports are
    }
    cutPrefix_.clear();
    std::string rest = cutRest_.substr(length);
    cutRest_.clear();
    return rest;
}

void TerminalInput::tick(Millis now) {
    if (!cutPrefix_.empty() && !cutRest_.empty()) {
        if (now - cutRestSince_ < escapeWait_) return;
        // What waited to be the rest of a cut report is keys after all.
        cutPrefix_.clear();
        decoder_.feed(cutRest_, cutRestSince_);
        cutRest_.clear();
        sort();
    }
    const auto due = decoder_.deadline();
    if (cutReport_ && due && now >= *due) {
        // A cut report's start is dropped, a lone ESC too; its rest may
        // still come, late.
        if (owed_ > 0) cutPrefix_ = decoder_.waiting();
        decoder_.dropWaiting();
        cutReport_ = false;
        return;
    }
    decoder_.tick(now);
    sort();
}

void TerminalInput::useEncoding(Encoding encoding, Millis escapeWait) {
    decoder_.useEncoding(encoding, escapeWait);
    escapeWait_ = escapeWait;
    if (!holding_) return;
    holding_ = false;
    // The held bytes first, then what was still waiting for its end; they
    // came when they came.
    const std::string tail = std::move(heldTail_);
    heldTail_.clear();
    decoder_.feed(held_ + tail, lastByte_);
    held_.clear();
    // Only the start of a report can still wait here.
    cutReport_ = !tail.empty() && decoder_.waiting() == tail;
    sort();
}

std::optional<TerminalInput::Millis> TerminalInput::deadline() const {
    if (holding_) {
        if (heldTail_.empty()) return std::nullopt;
        return lastByte_ + escapeWait_;
    }
    if (!cutPrefix_.empty() && !cutRest_.empty()) return cutRestSince_ + escapeWait_;
    return decoder_.deadline();
}

void TerminalInput::sort() {
    for (Token token = decoder_.take();
         token.outcome == Outcome::Key || token.outcome == Outcome::Report;
         token = decoder_.take()) {
        if (token.outcome == Outcome::Report && owed_ > 0) {
            --owed_;
            reports_.push_back(token.report);
        } else if (!token.key.empty()) {
            keys_.push_back(std::move(token.key));
        }
    }
}

Token TerminalInput::take() {
    if (!reports_.empty()) {
        const CursorReport report = reports_.front();
        reports_.pop_front();
        return {Outcome::Report, {}, report};
    }
    if (!keys_.empty()) {
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        return {Outcome::Key, std::move(key), {}};
    }
    return {outcome(), {}, {}};
}

Outcome TerminalInput::outcome() const {
    if (!reports_.empty()) return Outcome::Report;
    if (!keys_.empty()) return Outcome::Key;
    return deadline() ? Outcome::Waiting : Outcome::Nothing;
}

}  // namespace vx::ansi

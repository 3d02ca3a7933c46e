// AI-agent session history: Claude Code and Codex transcripts (JSON lines)
// untouched for at least 30 days, grouped by age, and the tidy-up that moves
// a Claude Code transcript's companion folders to the Trash after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "removal/rules.h"
#include "scan/records.h"

namespace agent_sessions {

inline constexpr uint64_t kOldAfterSeconds = 2'592'000;  // 30 days

inline constexpr const char* kExplanation =
    "Conversation transcripts from Claude Code and Codex sessions you have not touched in at least a month. "
    "Removing one means you can no longer resume that session, so choose only ones you are done with. They go "
    "to the Trash. Codex may keep listing a removed session until it next starts. To stop transcripts piling "
    "up, set cleanupPeriodDays in Claude Code's settings.";

struct Session {
  std::string project;
  std::string path;
  std::string tool;       // "Claude Code" or "Codex"
  uint64_t size = 0;      // transcript plus, for Claude Code, its companions
  uint64_t modified = 0;  // Unix seconds; 0 when it cannot be read
};

// Old transcripts: Claude Code ones first, then Codex ones, each in walk order.
std::vector<Session> find_old_sessions(const std::string& home, uint64_t now);

// The project a transcript ran in: the last name of the first "cwd" (or
// "/payload/cwd") string within its first 40 lines; nothing when there is
// none or it names no folder.
std::optional<std::string> project_from_transcript(const std::string& path);

// The folders Claude Code keeps beside P/<id>.jsonl: P/<id> and, with the
// usual layout, .claude/file-history/<id>. Whether they exist is not tested.
// A stem that is empty, "." or ".." has no companions (they would name the
// project folder or its parents).
std::vector<std::string> claude_companions(const std::string& transcript);

// After cleaning moved `path` to the Trash: when it is a Claude Code
// transcript, its existing companion folders (never one named "memory")
// follow it, each only when it is a folder of its own (not a link), passes
// the clean's whitelist where it really is and is not kept (nor holds
// anything kept); each is moved from its opened folder. Failures are
// ignored.
void tidy_after_removal(const std::string& path, const removal::RemovalRules& rules);

// The "agentSessions" block for this moment.
scan::CategoryData scan(const std::string& home, uint64_t now);

}  // namespace agent_sessions

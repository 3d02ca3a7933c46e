// The command dispatcher: the page's 17 commands by name, their argument
// decoding and the JSON of their answers. Most run on the calling thread;
// clean_files, empty_trash, explore_path and delete_snapshots run on a thread
// of their own each, and scans run one at a time on a thread of their own,
// later requests waiting in line.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "base/json.h"

namespace commands {

// Called exactly once per handled call: ok with the answer's JSON text, or
// not ok with the rejection text (the page receives it unchanged).
using Reply = std::function<void(bool ok, const std::string& json_or_error)>;

// false: the name is not a command; nothing ran and `reply` is not called
// (the caller answers "Command {name} not found").
bool dispatch_command(app::App& app, const std::string& name, const base::Json& args, Reply reply);

std::string not_found_text(const std::string& name);  // "Command {name} not found"

// Waits until every async task started by dispatch_command has answered
// (the headless driver calls it before exiting).
void wait_for_tasks();

}  // namespace commands

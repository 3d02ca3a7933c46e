// The local AI model stores as the duplicate search sees them: the Ollama
// store (content blobs named by their SHA-256, referred to by JSON manifests)
// and the Hugging Face hub cache (blobs named by their digest, referred to by
// snapshot links); and the tidy that leaves a store without index entries
// pointing at nothing after cleaning removed one of its blobs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "finders/duplicates.h"
#include "removal/rules.h"

namespace model_stores {

// (manifest path, model name) under store/"manifests", in walk order.
std::vector<std::pair<std::string, std::string>> ollama_manifests(const std::string& store);

// "/config/digest", then each layer's "digest"; empty when unreadable.
std::vector<std::string> manifest_digests(const std::string& manifest);

// Appends the blobs of an Ollama store, labelled by the models that use them.
void collect_ollama_store(const std::string& store, std::vector<duplicates::Copy>& list);
// Appends the snapshot files and blobs of a Hugging Face hub cache.
void collect_hugging_face_store(const std::string& hub, std::vector<duplicates::Copy>& list);

// After a removal: a removed Ollama blob takes the manifests that list it
// to the Trash; a removed Hugging Face blob takes the repository's dangling
// snapshot links (down to six folder levels below snapshots/). Each passes
// the clean's whitelist where it really is and is moved or removed through
// its opened folder; a store whose manifests or snapshots folder is a link
// is left alone, as is anything kept. Never fails.
void tidy_after_removal(const std::string& removed, const removal::RemovalRules& rules);

}  // namespace model_stores

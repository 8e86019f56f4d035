#include "tracer/ChildEnvironment.h"

#include <unistd.h>

#include <algorithm>

#include "tracer/LiveError.h"

namespace tracer {

namespace {

// The entries in their first order; setting a name again replaces its value in place.
class EnvironmentBuilder {
 public:
  void Set(std::string_view name, std::string_view value) {
    auto entry = Find(name);
    std::string text = std::string(name) + "=" + std::string(value);
    if (entry == entries_.end()) {
      entries_.push_back(std::move(text));
    } else {
      *entry = std::move(text);
    }
  }

  // The value of name; empty when it is not set.
  std::string_view Get(std::string_view name) const {
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [&](const std::string& e) { return NameOf(e) == name; });
    if (entry == entries_.end()) return {};
    return std::string_view(*entry).substr(name.size() + 1);
  }

  std::vector<std::string> Take() { return std::move(entries_); }

  // The name of a NAME=value entry; an entry without '=' is all name.
  static std::string_view NameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
  }

 private:
  std::vector<std::string>::iterator Find(std::string_view name) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const std::string& e) { return NameOf(e) == name; });
  }

  std::vector<std::string> entries_;
};

// before and after joined by ':', without an empty side.
std::string JoinList(std::string_view before, std::string_view after) {
  while (!before.empty() && before.back() == ':')
    before.remove_suffix(1);
  if (before.empty()) return std::string(after);
  if (after.empty()) return std::string(before);
  return std::string(before) + ":" + std::string(after);
}

}  // namespace

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& inherited,
                                          const std::vector<std::string>& additions,
                                          std::string_view preload) {
  EnvironmentBuilder environment;
  // An inherited entry without '=' has no value to pass on; it is left out.
  for (const std::string& entry : inherited) {
    std::string_view name = EnvironmentBuilder::NameOf(entry);
    if (name.size() == entry.size()) continue;
    environment.Set(name, std::string_view(entry).substr(name.size() + 1));
  }
  for (const std::string& entry : additions) {
    std::string_view name = EnvironmentBuilder::NameOf(entry);
    if (name.empty() || name.size() == entry.size()) {
      throw LiveError("environment entry \"" + entry + "\" is not NAME=value");
    }
    environment.Set(name, std::string_view(entry).substr(name.size() + 1));
  }
  if (!preload.empty()) {
    environment.Set("LD_PRELOAD", JoinList(preload, environment.Get("LD_PRELOAD")));
  }
  environment.Set("ASAN_OPTIONS", JoinList(environment.Get("ASAN_OPTIONS"), kForcedAsanOptions));
  environment.Set("MV_DEBUGGER", "1");
  return environment.Take();
}

}  // namespace tracer

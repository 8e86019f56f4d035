#include "tracer/ChildEnvironment.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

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

// Each option's last value, as AddressSanitizer's flag parser reads them.
std::map<std::string, std::string, std::less<>> ParseAsanOptions(std::string_view text) {
  std::map<std::string, std::string, std::less<>> options;
  auto separator = [](char c) {
    return c == ':' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (separator(text[at])) {
      ++at;
      continue;
    }
    const std::size_t equals = text.find('=', at);
    if (equals == std::string_view::npos) break;  // the checker gives up here too
    const std::string name(text.substr(at, equals - at));
    std::string value;
    at = equals + 1;
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
      const std::size_t close = text.find(text[at], at + 1);
      if (close == std::string_view::npos) break;
      value = std::string(text.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      const std::size_t begin = at;
      while (at < text.size() && !separator(text[at]))
        ++at;
      value = std::string(text.substr(begin, at - begin));
    }
    options[name] = std::move(value);
  }
  return options;
}

// A boolean option's value as the checker reads it; nullopt for one it refuses.
std::optional<bool> AsanBool(std::string_view value) {
  if (value == "0" || value == "no" || value == "false") return false;
  if (value == "1" || value == "yes" || value == "true") return true;
  return std::nullopt;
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
  environment.Set(
      "ASAN_OPTIONS",
      JoinList(JoinList(kDefaultAsanOptions, environment.Get("ASAN_OPTIONS")), kForcedAsanOptions));
  environment.Set("MV_DEBUGGER", "1");
  return environment.Take();
}

std::string EnvironmentValue(const std::vector<std::string>& inherited,
                             const std::vector<std::string>& additions, std::string_view name) {
  std::string value;
  for (const std::vector<std::string>* entries : {&inherited, &additions})
    for (const std::string& entry : *entries)
      if (EnvironmentBuilder::NameOf(entry) == name && entry.size() > name.size())
        value = entry.substr(name.size() + 1);
  return value;
}

std::vector<AsanSetting> AsanSettingsMet(std::string_view userOptions) {
  const std::map<std::string, std::string, std::less<>> yours = ParseAsanOptions(userOptions);
  // What the debugger's value means, and whether the user's replaces it.
  struct Known {
    std::string_view name;
    bool debuggers;  // the value the debugger sets
    bool forced;
    const char* why;
  };
  static constexpr Known kKnown[] = {
      {"halt_on_error", false, false,
       "the program ends after its first error, once the debugger has stopped at it"},
      {"abort_on_error", false, false,
       "an error that ends the program ends it with SIGABRT, at which the debugger stops"},
      {"suppress_equal_pcs", false, true,
       "every error must reach the debugger, also at a code address that erred before"},
      {"detect_leaks", false, true, "the leak check cannot run under ptrace"},
  };
  std::vector<AsanSetting> met;
  for (const Known& known : kKnown) {
    auto found = yours.find(known.name);
    if (found == yours.end()) continue;
    // A value the checker cannot read stops the program at its start, whatever follows.
    const std::optional<bool> value = AsanBool(found->second);
    if (!value || *value == known.debuggers) continue;
    met.push_back({.name = std::string(known.name),
                   .yours = found->second,
                   .debuggers = known.forced ? (known.debuggers ? "1" : "0") : found->second,
                   .overridden = known.forced,
                   .why = known.why});
  }
  return met;
}

}  // namespace tracer

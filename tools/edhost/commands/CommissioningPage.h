// The commissioning report of `tags report`: every tag of the project read
// once, per slave what it answered and what it refused and why, and its device
// map with its tags laid over it; as one self-contained HTML page, and the
// same findings as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/edhost/LinkRun.h"
#include "tools/edhost/TagList.h"

namespace edhost {

// A node of the report: the node as the poll reads it, and the tag list it came from,
// which the device map lays over its areas.
struct ReportNode {
  PollNode node;
  std::string tagList;
};

// "&lt;" for '<', and so on: any text of the page, never markup.
std::string htmlEscaped(const std::string& text);

// The page of the findings `tagsReport` gathers, whole.
std::string commissioningPage(const nlohmann::json& findings);

// Reads every node's tags once and writes the page to `htmlPath` (through a temporary file
// renamed into place); the findings on standard output under --json. 0 when every tag was
// read, kExitLink when any could not be.
int tagsReport(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<ReportNode>& nodes, const std::string& htmlPath);

}  // namespace edhost

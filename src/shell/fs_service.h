#pragma once
// The file-system service's operations. They block, so the bridge runs them on the pool, and only
// after it has checked the grant and the file-system scope.
#include <nlohmann/json.hpp>
#include <string_view>

#include "command_outcome.h"

namespace quarvel {

class BlobStore;

// The path an operation works on (the argument "path"), or nothing when it is missing.
std::optional<std::string> fsOperationPath(const nlohmann::json& args);

// Runs one granted operation: exists, stat, read_file (answers {url} of a one-time blob),
// read_text_file, read_dir, mkdir, write_file (data as Base64). Never throws: arguments of the
// wrong type and failures inside are answered with a German text.
CommandOutcome runFsOperation(std::string_view operation, const nlohmann::json& args,
                              BlobStore& blobs);

}  // namespace quarvel

/*
 * Binds the lookup by key alone to the page's table.
 */
#include "embedded_files.h"

namespace quarvel {

std::optional<EmbeddedFile> lookupEmbeddedFile(std::string_view key) {
  return lookupEmbeddedFile(embeddedPageFiles(), key);
}

}  // namespace quarvel

// The front end built into the executable: each file Brotli-compressed, keyed by its path
// ("/index.html", "/assets/..."). The table is generated at build time (library pelto_assets).
#pragma once

#include <cstddef>

namespace pelto::shell {

struct EmbeddedFile {
  const char* path;
  const unsigned char* data;  // Brotli stream
  size_t size;
  size_t original_size;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;

}  // namespace pelto::shell

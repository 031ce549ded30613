// Test-only, preloaded into the application by desktop_export.py and into the test host by the journeys: a
// rename onto a name that ends in $HOLD_RENAME_SUFFIX waits, inside the call as a stalled folder would hold
// it, until the file $HOLD_RENAME_UNTIL exists, so an export's last step, which makes the saved file appear,
// is held for as long as the run needs it to be running. It writes "HELD renameat {name}" to stderr as the
// hold begins.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*Renameat)(int, const char*, int, const char*);

int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path) {
  Renameat real = (Renameat)dlsym(RTLD_NEXT, "renameat");
  const char* suffix = getenv("HOLD_RENAME_SUFFIX");
  const char* until = getenv("HOLD_RENAME_UNTIL");
  if (suffix && until) {
    size_t n = strlen(new_path), m = strlen(suffix);
    if (n >= m && strcmp(new_path + n - m, suffix) == 0) {
      char held[4096];
      int length = snprintf(held, sizeof held, "HELD renameat %s\n", new_path);
      if (length > 0) (void)!write(2, held, (size_t)length < sizeof held ? (size_t)length : sizeof held - 1);
      while (access(until, F_OK) != 0) usleep(20000);
    }
  }
  return real(old_dir, old_path, new_dir, new_path);
}

#include <pthread.h>

#include "app/run.h"

int main() {
  pthread_setname_np(pthread_self(), "main");
  pelto::app::run();
}

#include "engine/Log.h"

int main() {
  engine::Log::info("vastmoor");
  return 0;
}

#pragma once

namespace nox {

// The render device owns one of these while it is started and deletes it through this interface.
class IRenderManager {
public:
  virtual ~IRenderManager() {}
};

} // namespace nox

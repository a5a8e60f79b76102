#include "google_oauth.h"

namespace ternova::shell {

LoginOutcome google_login() {
  return {false, "Đăng nhập Google chưa được hỗ trợ trong bản dựng này."};
}

}  // namespace ternova::shell

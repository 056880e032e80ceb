// Focus changes of the field and their page events.

#include "edit_core/password_edit_core.h"

namespace vorn {

void CPasswordEditCore::OnFocusSet() {
  focused_ = 1;
  FireEvent(kFocusSet);
}

void CPasswordEditCore::OnFocusKill() {
  focused_ = 0;
  FireEvent(kFocusKill);
}

void CPasswordEditCore::OnFocusRestore() {
  if (active_ == 1) OnFocusSet();
}

void CPasswordEditCore::FireFocusKill() { OnFocusKill(); }

}  // namespace vorn

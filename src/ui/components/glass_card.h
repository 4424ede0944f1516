#pragma once

#include <QFrame>

// A translucent card. The `hoverable` property ("true"/"false") is what the sheet's hover rule
// for check cards selects on.
class GlassCard : public QFrame {
    Q_OBJECT

public:
    explicit GlassCard(bool hoverable = false, QWidget* parent = nullptr);

    bool hoverable() const { return _hoverable; }
    void update_hoverable(bool value);

private:
    bool _hoverable;
};

// The style sheet selects widgets by their meta-object's class name, which includes any
// namespace ("vireth::GlassCard" would need the selector "vireth--GlassCard"), so the styled
// classes live in the global namespace and are brought into vireth by name.
namespace vireth {
using ::GlassCard;
}  // namespace vireth

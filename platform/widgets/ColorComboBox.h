#pragma once
// A colour combo box: the named system and standard colours, each with its swatch, and
// "Custom..." that opens the UI service's colour chooser. A colour not in the list is added
// as a custom entry.
#include "platform/widgets/Colors.h"

#include <QComboBox>
#include <functional>

namespace plat {

class TColorComboBox : public QComboBox {
public:
    explicit TColorComboBox(QWidget* parent = nullptr);

    TColor Selected() const;
    void SetSelected(TColor color);
    // Called when the user chose another colour (not when SetSelected sets one).
    std::function<void()> OnChange;

private:
    void chosen(int index);
    int addColor(const QString& name, TColor color, int at);
    int previous_ = -1;
};

}  // namespace plat

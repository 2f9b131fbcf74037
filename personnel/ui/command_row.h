#pragma once

// A row of command buttons under a page or dialog, in the order given; none
// takes Enter as its default.

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <initializer_list>
#include <vector>

namespace kb::personnel::ui {

inline std::vector<QPushButton*> commandRow(QWidget& owner, QBoxLayout& layout,
                                            std::initializer_list<const char*> captions)
{
    auto* row = new QHBoxLayout;
    std::vector<QPushButton*> out;
    for (const char* caption : captions) {
        auto* b = new QPushButton(QString::fromUtf8(caption), &owner);
        b->setAutoDefault(false);
        row->addWidget(b);
        out.push_back(b);
    }
    layout.addLayout(row);
    return out;
}

} // namespace kb::personnel::ui

// The standard and Qt headers the test programs include, parsed once per
// kind of test into a precompiled header (cmake/KvBuild.cmake). QtTest brings
// all of Qt Core; with Qt Widgets linked, also QtTest's widget helpers.
// System headers only: a header of ours here would rebuild every test
// whenever it changed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QtTest>

#include <QClipboard>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#ifdef QT_WIDGETS_LIB
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#endif

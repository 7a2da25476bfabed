// SPDX-License-Identifier: GPL-3.0-or-later
// The batch engine's statuses and reasons in the window's language.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "Reasons.h"

// replace: the label of the window's check box that replaces existing JPEGs, which
// a skip's reason names; path: how the window shows a path.
QString BatchReasonText(const batch::Why& why, const QString& replace,
                        const std::function<QString(const std::string&)>& path);
QString BatchStatusText(batch::Status status);

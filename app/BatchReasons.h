// SPDX-License-Identifier: GPL-3.0-or-later
// The batch engine's statuses and reasons in the window's language.
#pragma once

#include <QString>

#include "Reasons.h"

// replace: the label of the window's check box that replaces existing JPEGs, which
// a skip's reason names.
QString BatchReasonText(const batch::Why& why, const QString& replace);
QString BatchStatusText(batch::Status status);

// SPDX-License-Identifier: GPL-3.0-or-later
// The resources of Tervane Backup: the dialog templates "TERVANE" (the main dialog) and "INPUT"
// (the name prompt), and the icon "TERVANE".
#pragma once

#include "platform/user.h"

const DialogTemplate& TervaneDialogTemplate();
const DialogTemplate& InputDialogTemplate();
const IconImage& TervaneIcon();

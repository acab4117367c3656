// EBtrvError (dialogs library): shows a database error with its status code.
#pragma once

#include "classlib/core/CWnd.h"

// Shows status (and the file number when not negative) with text; answers the box's answer.
int EBtrvError(int status, int fileNumber, Chaine const& text, CWnd* parent);

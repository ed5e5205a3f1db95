// The command messages of the main window, its swatches and choosers and the list's popup menu,
// all sent to the application object, which dispatches them.
#pragma once

#include <SupportDefs.h>

const uint32 kTextCommand = 'gwTC';
const uint32 kSizeFieldCommand = 'gwS2';
const uint32 kSizeUpCommand = 'gwSU';
const uint32 kSizeDownCommand = 'gwSD';
const uint32 kSliderCommand = 'gwSC';
const uint32 kAntialiasingCommand = 'gwAT';
const uint32 kLinesCommand = 'gwSL';
const uint32 kHiraganaCommand = 'gwOJ';
const uint32 kSaveCommand = 'gwSS';
const uint32 kOutputFormatCommand = 'gwOF';
const uint32 kInfoCommand = 'gwDI';
const uint32 kForegroundSwatchCommand = 'gwFG';
const uint32 kBackgroundSwatchCommand = 'gwBG';
const uint32 kForegroundColorCommand = 'gwCF';
const uint32 kBackgroundColorCommand = 'gwCB';
// The rest of the popup menu and the "Option" menu.
const uint32 kCopyImageCommand = 'gwCI';
const uint32 kFileInfoCommand = 'gwFD';
const uint32 kFilterCommand = 'gwFI';
const uint32 kWaterfallCommand = 'gwWF';
const uint32 kInstallCommand = 'gwIN';

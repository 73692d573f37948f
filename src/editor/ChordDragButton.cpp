#include "editor/ChordDragButton.h"

ChordDragButton::ChordDragButton (ChordProcessor& e) : engine (e) {}

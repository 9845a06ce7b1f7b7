// SPDX-License-Identifier: MIT
#include "game_loop.h"

#include <array>

#include "board_display.h"
#include "console_event.h"
#include "game_state.h"
#include "grid.h"
#include "key_input.h"
#include "slide_and_merge.h"
#include "text_output.h"
#include "tile_placement.h"
#include "virtual_keys.h"

namespace {

void StartGame() {
    // Before the first line: started in the background, the program waits there for the
    // foreground, and writes nothing onto the line the shell is editing meanwhile.
    OpenKeyInput();
    WriteLine(u"Initing......");
    Rules::ClearGrid(Board);
    QuitRequested = false;
    Score = 0;
    Rules::SeedRandom();
    Rules::PlaceStartTiles(Board);
    DrawBoard(Board);
}

/// One move: it is drawn and judged only when it changed the field.
void PlayTurn(Rules::Direction Dir) {
    SavedBoard = Board;
    Rules::SlideAndMerge(Board, Score, Dir);
    if (!Rules::GridChanged(SavedBoard, Board)) {
        return;
    }
    if (!Rules::GridFull(Board)) {
        const Rules::CellPosition Position = Rules::PickEmptyCell(Board);
        Board[Position.X][Position.Y] = Rules::NewTileValue();
    }
    DrawBoard(Board);
    if (!Rules::CanGoOn(Board)) {
        WriteLine(u"=======End=========");
        QuitRequested = true;
    }
}

/// One pass of the key loop: reads one event and acts on it if it is a key press that counts.
void HandleNextEvent() {
    if (!ReadInputEvent(InputEvent)) {
        QuitRequested = true; // nothing more can come: end as Q does
        return;
    }
    if (InputEvent.Resumed) {
        // The last drawing may be far up the screen, or gone: the field again, as it is.
        DrawBoard(Board);
        return;
    }
    if (!InputEvent.IsKeyEvent || !InputEvent.KeyDown) {
        return;
    }
    if (InputEvent.VirtualKeyCode == VkQ) {
        QuitRequested = true;
    }
    const int Dir = InputEvent.VirtualKeyCode - VkArrowBase;
    if (Dir < Rules::DirLeft || Dir > Rules::DirDown) {
        return;
    }
    PlayTurn(static_cast<Rules::Direction>(Dir));
}

void EndGame() {
    ReadFinalLine();
    CloseKeyInput();
}

} // namespace

void RunGame() {
    StartGame();
    do {
        HandleNextEvent();
    } while (!QuitRequested);
    EndGame();
}

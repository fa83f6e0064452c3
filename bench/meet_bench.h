// The meeting server (keldmark-meet) in the benchmark's table.
#pragma once

struct MeetFigures {
    double bytes_per_waiting_game;   // resident memory grown, per game held
    double relayed_games_per_core;   // busy games, 31 datagrams a second each way
};

// smoke: tiny counts, only checks that the measurements run.
MeetFigures measure_meeting_server(bool smoke);

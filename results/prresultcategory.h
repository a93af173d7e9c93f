#pragma once

// The kinds of record the results page lists, one category button each.
enum class PRResultCategory {
    None,
    Photo,
    Contact,
    Message,
    CallHistory,
    Note,
    BookMark,
    Calender,
    FaceTwitter,
    BackUp
};

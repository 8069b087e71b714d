#pragma once

// State of a scheduled game: the CurrentState column of the schedule.
enum ScheduleState {
    SCHEDULE_QUEUING = 0,
    SCHEDULE_PREPARING = 1,
    SCHEDULE_FIGHTING = 2,
    SCHEDULE_VALIDATING = 3,
    SCHEDULE_FINISHED = 4
};

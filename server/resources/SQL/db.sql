BEGIN TRANSACTION;
CREATE TABLE [UserInfo] (
    [TeamID] INTEGER PRIMARY KEY,
    [TeamName] TEXT,
    [Region] TEXT,
    [School] TEXT,
    [Captain] TEXT,
    [Member1] TEXT,
    [Member2] TEXT,
    [Member3] TEXT,
    [Member4] TEXT,
    [Member5] TEXT,
    [Score] INTEGER,
    [Total_Margin_HP] INTEGER
);
CREATE TABLE [Scores] (
    [No] INTEGER PRIMARY KEY AUTOINCREMENT,
    [Round] INTEGER,
    [R_TeamID] INTEGER,
    [B_TeamID] INTEGER,
    [WinnerTeamID] INTEGER,
    [Win_Basis] TEXT,
    [StartTime] TEXT,
    [TimeInterval] INTEGER,
    [Base_Red_HP] INTEGER,
    [Base_Blue_HP] INTEGER,
    [R_1_HP] INTEGER(4),
    [R_2_HP] INTEGER(4),
    [R_3_HP] INTEGER(4),
    [R_4_HP] INTEGER(4),
    [R_5_HP] INTEGER(4),
    [B_1_HP] INTEGER(4),
    [B_2_HP] INTEGER(4),
    [B_3_HP] INTEGER(4),
    [B_4_HP] INTEGER(4),
    [B_5_HP] INTEGER(4),
    [Remarks] TEXT
);
CREATE TABLE [Schedule] (
    [No] INTEGER PRIMARY KEY,
    [R_TeamID] INTEGER,
    [B_TeamID] INTEGER,
    [StartTime] TEXT,
    [CurrentState] INTEGER,
    [CurrentRound] INTEGER,
    [TotalRound] INTEGER,
    [Remarks] TEXT,
    FOREIGN KEY ([R_TeamID]) REFERENCES [UserInfo] ([TeamID]) ON DELETE CASCADE ON UPDATE CASCADE,
    FOREIGN KEY ([B_TeamID]) REFERENCES [UserInfo] ([TeamID]) ON DELETE CASCADE ON UPDATE CASCADE
);
COMMIT;

#pragma once

// The two classes of controller numbers that learn may bind. Bank select
// (0, 32), data entry LSB (38), increment/decrement and RPN/NRPN (96..101)
// and the channel-mode messages (120..127) are never learnable; data entry 6
// is learnable for a parameter only; sustain 64, sostenuto 66 and soft 67 for
// an action (a button) only. Pure functions, any thread.
bool isLearnableActionCc(int number) noexcept;
bool isLearnableParameterCc(int number) noexcept;

#pragma once
// The address the hyperlink label of the Introduction page opens: the one place to change it.
inline constexpr const char* kTarvoHomePage = "https://tarvo.example.org/";

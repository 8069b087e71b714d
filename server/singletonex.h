#pragma once

// Gives a class one process-wide instance that others reach through
// instance(). The instance is the object built last; instance() never builds
// one, so it is null until then.
template <typename T>
class SingletonEx
{
public:
    static T* instance() { return static_cast<T*>(pInstance); }

protected:
    // Kept as the base: the derived object is not built yet (or no longer).
    SingletonEx() { pInstance = this; }
    virtual ~SingletonEx()
    {
        if (pInstance == this)
            pInstance = nullptr;
    }

    SingletonEx(const SingletonEx&) = delete;
    SingletonEx& operator=(const SingletonEx&) = delete;

private:
    static inline SingletonEx* pInstance = nullptr;
};
